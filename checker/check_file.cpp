// The checker's loop over a certificate file: a piece of the file is read, one item after
// the other, then its records are checked (on one or more threads) and everything is printed
// in file order; then the next piece.
#include "checker/check_file.h"

#include <string>
#include <vector>

#include "checker/cert_reader.h"
#include "checker/checks.h"
#include "checker/ordered_run.h"
#include "core/common/output.h"
#include "core/common/timer.h"

namespace orpa {

namespace {

// What the reading of the file found, in file order. The reading stops at the first item after
// which the file cannot be checked further (a token, number or record that cannot be read, a
// record that breaks the chain, the end of the file).
struct Item {
  enum Kind {
    kLabel,      // a "%" token, printed as it stands
    kEnd,        // the token 0 that ends a certificate
    kRecord,     // records[record]
    kBadNumber,  // the N of a record cannot be read
    kBreak,      // a record whose N does not divide the value the record before left
    kFileEnd,    // the end of the file, or a token that cannot be read (failed)
  } kind;
  CapturedOutput text;  // the label; the reader's lines for the other kinds
  size_t record = 0;
  bool failed = false;  // kFileEnd: a read error rather than the end of the file
  BigNat N;             // kBreak: the N of the record
};

struct ReadRecord {
  RecordData data;
  bool read = false;    // the whole record could be read
  CapturedOutput said;  // the reader's lines while reading it
  // Filled by the check:
  RecordOutcome out;
  CapturedOutput lines;  // the check's lines
  double seconds = 0;    // CPU time of the check on its thread
};

bool Divides(const BigNat& n, const BigNat& m) {
  if (NatIsZero(n)) return NatIsZero(m);
  return IntFromNat(m) % IntFromNat(n) == 0;
}

// The most records, items and characters of tokens read ahead of the printing: the file is
// read and checked in pieces that end at the first of these bounds (or after the first record
// of a piece, when that record alone is larger), so that a long file is never held whole.
constexpr size_t kRecordsAhead = 1024;
constexpr size_t kItemsAhead = 4096;
constexpr size_t kBytesAhead = size_t{32} << 20;

// Reads the file into items and records, a piece at a time. Nothing is printed: the reader's
// lines go to the items.
class FileReader {
 public:
  explicit FileReader(FILE* file) : in_(file) {}

  // Appends the items that follow, up to the end of the file or of the item after which it
  // cannot be checked further, or until the piece holds kRecordsAhead records, kItemsAhead
  // items or kBytesAhead characters of tokens. Returns true while more may follow.
  bool ReadSome(std::vector<Item>& items, std::vector<ReadRecord>& records) {
    const size_t bytes0 = in_.bytes_read();
    while (!done_ && records.size() < kRecordsAhead && items.size() < kItemsAhead &&
           in_.bytes_read() - bytes0 < kBytesAhead)
      done_ = !ReadItem(items, records);
    return !done_;
  }

 private:
  // Reads one item; false when it ends the reading.
  bool ReadItem(std::vector<Item>& items, std::vector<ReadRecord>& records) {
    Item item{};
    OutputCapture said(item.text);
    if (!in_.NextToken(tok_)) {
      item.kind = Item::kFileEnd;
      item.failed = in_.failed();
      items.push_back(std::move(item));
      return false;
    }
    if (tok_ == "0") {
      item.kind = Item::kEnd;
      has_oldm_ = false;
      items.push_back(std::move(item));
      return true;
    }
    if (tok_[0] == '%') {
      item.kind = Item::kLabel;
      item.text.Clear();
      item.text.Append(stdout, tok_.data(), tok_.size());
      items.push_back(std::move(item));
      return true;
    }
    BigNat N;
    if (!in_.ReadNumberFrom(N, tok_)) {
      item.kind = Item::kBadNumber;
      items.push_back(std::move(item));
      return false;
    }
    if (has_oldm_ && !Divides(N, oldm_)) {
      OutPrintf("%%!%% p does not divide oldm\n");
      std::string s;
      NatToString(s, oldm_, 10);
      OutPrintf("%%!%% oldm=%s\n", s.c_str());
      NatToString(s, N, 10);
      OutPrintf("%%!%% p   =%s\n", s.c_str());
      item.kind = Item::kBreak;
      item.N = std::move(N);
      items.push_back(std::move(item));
      return false;
    }
    ReadRecord r;
    r.data.N = std::move(N);
    {
      OutputCapture reader(r.said);
      r.read = in_.ReadInt(r.data.D) && ReadRecordBody(in_, r.data);
    }
    item.kind = Item::kRecord;
    item.record = records.size();
    const bool more = r.read;
    if (r.data.sets_oldm) {
      has_oldm_ = true;
      oldm_ = r.data.oldm;
    }
    records.push_back(std::move(r));
    items.push_back(std::move(item));
    return more;
  }

  CertReader in_;
  bool done_ = false;
  bool has_oldm_ = false;  // of the certificate being read
  BigNat oldm_;
  std::string tok_;
};

void CheckOne(ReadRecord& r) {
  if (!r.read) return;
  OutputCapture lines(r.lines);
  const long double t0 = ThreadCpuTimeMs();
  VerifyRecord(r.data, r.out);
  r.seconds = ThreadCpuSecondsSince(t0);
}

// What is known of the certificate being printed.
struct Certificate {
  int records = 0;        // records printed so far (the counter i)
  bool started = false;   // the N of record 0 has been read
  BigNat first;           // N of record 0
  bool has_left = false;  // a prime the last record left to this one
  BigNat left;
  std::string failure;  // why the certificate is not valid, empty while it may be
  bool last_small = false;
};

// Prints the items in order, one piece of the file after the other, and keeps the verdicts.
class Printer {
 public:
  // The next piece: its items and records.
  void Begin(const std::vector<Item>& items, std::vector<ReadRecord>& records) {
    items_ = &items;
    records_ = &records;
    next_ = 0;
  }

  // Prints the items of the piece up to and including the one of record `record` (all of
  // them for records.size()).
  void PrintThrough(size_t record) {
    for (; next_ < items_->size(); ++next_) {
      const Item& item = (*items_)[next_];
      const bool last = item.kind == Item::kRecord && item.record == record;
      Print(item);
      if (last) {
        ++next_;
        return;
      }
    }
  }

  bool valid() const { return certificates_ > 0 && valid_ == certificates_; }
  int certificates() const { return certificates_; }

 private:
  void Verdict(const std::string& reason) {
    PrintCertificateVerdict(c_.started ? &c_.first : nullptr, reason);
  }

  // The verdict of a certificate at its end token; true when it is valid.
  bool Close() {
    std::string reason = c_.failure;
    if (reason.empty() && c_.has_left) reason = "the prime left by the last record is not proven";
    if (reason.empty() && !c_.last_small)
      reason = "the chain does not end with a primitive-root record";
    Verdict(reason);
    return reason.empty();
  }

  void Start(const BigNat& N) {
    if (c_.started) return;
    c_.started = true;
    c_.first = N;
  }

  void Print(const Item& item) {
    item.text.Write();
    switch (item.kind) {
      case Item::kLabel:
        printf("\n");
        return;
      case Item::kEnd:
        if (c_.started) {
          ++certificates_;
          if (Close()) ++valid_;
        }
        c_ = Certificate{};
        printf("\n");
        return;
      case Item::kRecord:
        PrintRecord((*records_)[item.record]);
        return;
      case Item::kBadNumber:
        ++certificates_;
        c_.failure = "a record cannot be read";
        Verdict(c_.failure);
        return;
      case Item::kBreak:
        ++certificates_;
        Start(item.N);
        Verdict("record " + std::to_string(c_.records) + " breaks the chain");
        return;
      case Item::kFileEnd:
        if (item.failed || c_.started) {
          ++certificates_;
          Verdict(item.failed ? "a token cannot be read" : "the file ends inside it");
        }
        return;
    }
  }

  void PrintRecord(ReadRecord& r) {
    Start(r.data.N);
    bool chain_ok = true;
    if (c_.has_left && NatCmp(r.data.N, c_.left) != 0) {
      printf("%%!%% N is not the prime that the record before left to this one\n");
      chain_ok = false;
    }
    r.said.Write();
    r.lines.Write();
    const bool ok = r.read && chain_ok && r.out.code == 1;
    printf("%3d: %6d", c_.records, r.data.D);
    printf(ok ? " y" : " n");
    printf(" %10.2lfs\n", r.seconds);
    if (!r.read) {
      ++certificates_;
      c_.failure = "record " + std::to_string(c_.records) + " cannot be read";
      Verdict(c_.failure);
      return;
    }
    if (!ok && c_.failure.empty()) c_.failure = "record " + std::to_string(c_.records) + " fails";
    c_.has_left = r.out.has_left;
    c_.left = r.out.left;
    c_.last_small = r.out.small_prime;
    ++c_.records;
    // The record's values are no longer needed.
    r = ReadRecord{};
  }

  const std::vector<Item>* items_ = nullptr;
  std::vector<ReadRecord>* records_ = nullptr;
  size_t next_ = 0;
  Certificate c_;
  int certificates_ = 0, valid_ = 0;
};

}  // namespace

ClassicalKind ClassicalKindOf(int D, int h) {
  if (D == -1) {
    if (h == 0) return ClassicalKind::kSmallPrime;
    if (h == 1) return ClassicalKind::kNMinus1Factored;
    if (h == 3) return ClassicalKind::kNMinus1Theorem3;
  } else if (D == 1) {
    if (h == 1 || h == 13) return ClassicalKind::kNPlus1Factored;
    if (h == 15) return ClassicalKind::kNPlus1Theorem15;
  }
  return ClassicalKind::kUnknown;
}

bool ReadRecordBody(CertReader& in, RecordData& r) {
  if (r.D == -1) return ReadNminus1(in, r);
  if (r.D == 1) return ReadNplus1(in, r);
  return ReadCM(in, r);
}

void VerifyRecord(const RecordData& r, RecordOutcome& out) {
  if (r.D == -1) return VerifyNminus1(r, out);
  if (r.D == 1) return VerifyNplus1(r, out);
  VerifyCM(r, out);
}

void PrintCertificateVerdict(const BigNat* first, const std::string& reason) {
  std::string n = first ? ShortDecimal(*first) : std::string("?");
  if (reason.empty()) {
    printf("%% Certificate of %s is valid\n", n.c_str());
  } else {
    printf("%%!%% Certificate of %s is NOT valid: %s\n", n.c_str(), reason.c_str());
  }
}

bool CheckFile(FILE* file, int threads) {
  FileReader reader(file);
  Printer printer;
  for (bool more = true; more;) {
    std::vector<Item> items;
    std::vector<ReadRecord> records;
    more = reader.ReadSome(items, records);
    printer.Begin(items, records);
    RunInOrder(
        records.size(), threads, [&](size_t i) { CheckOne(records[i]); },
        [&](size_t i) {
          printer.PrintThrough(i);
          return true;
        });
    printer.PrintThrough(records.size());
  }
  if (printer.certificates() == 0) printf("%%!%% No certificate in the file\n");
  return printer.valid();
}

}  // namespace orpa

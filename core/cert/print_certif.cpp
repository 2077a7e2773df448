#include "core/cert/print_certif.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cert/pari_output.h"
#include "core/cert/primo_output.h"
#include "core/common/output.h"
#include "core/common/timer.h"
#include "core/factorlist/factor_list.h"
#include "core/modular/zn.h"

namespace orpa {

namespace {

// Names tried for a certificate appended with -A in the Primo format.
constexpr int kPrimoAppendMax = 100000;

enum CertFormat {
  kFormatC,
  kFormatMaple,
  kFormatLelisp,
  kFormatMathematica,
  kFormatPrimo,
  kFormatPari,
  kFormatOther
};

// The formats the writer knows, by name; the command line accepts these only.
struct NamedFormat {
  const char* name;
  CertFormat format;
};
constexpr NamedFormat kFormats[] = {
    {"c", kFormatC},
    {"maple", kFormatMaple},
    {"lelisp", kFormatLelisp},
    {"mathematica", kFormatMathematica},
    {kPrimoFormatName, kFormatPrimo},
    {kPariFormatName, kFormatPari},
};

CertFormat FormatOf(const char* name) {
  for (const NamedFormat& f : kFormats)
    if (strcmp(name, f.name) == 0) return f.format;
  return kFormatOther;
}

// A residue of a record that was never filled (no curve) reads as 0.
BigNat ValueOf(const Residue& r) {
  return r.d.empty() ? BigNat{} : ZnToNat(r);
}

void Line(FILE* out, const BigNat& x) {
  WriteCertNumber(out, x);
  fputc('\n', out);
}

// ---- format "c" ----

// Every node's number once, one per line.
void LinesOnce(FILE* out, const Factor* list) {
  for (const Factor* f = list; f; f = f->next.get()) Line(out, f->f);
}

// Every node's number as many times as its exponent: the checker turns repeats back into
// exponents.
void LinesRepeated(FILE* out, const Factor* list) {
  for (const Factor* f = list; f; f = f->next.get())
    for (int i = 0; i < f->e; ++i) Line(out, f->f);
}

// N, then D and the code of the record's kind (StepKindCode), one per line.
void HeadC(FILE* out, const cert& c) {
  Line(out, ZnModulus(c.N));
  OutFprintf(out, "%d\n%d\n", c.D, StepKindCode(c));
}

void WriteCmC(FILE* out, const cert& c, bool last) {
  HeadC(out, c);
  Line(out, c.m);
  LinesRepeated(out, c.factors.get());
  fputs("0\n", out);
  Line(out, ValueOf(c.E.a));
  Line(out, ValueOf(c.E.b));
  Line(out, ValueOf(c.P.x));
  Line(out, ValueOf(c.P.y));
  LinesRepeated(out, c.proof.get());
  fputs("0\n", out);
  fputs(last ? "0\n\n" : "\n", out);
}

void WriteNminus1C(FILE* out, const cert& c, bool last) {
  HeadC(out, c);
  if (c.kind == StepKind::kSmallPrime) {
    LinesOnce(out, c.proof.get());
  } else {
    LinesOnce(out, c.factors.get());
    fputs("0\n", out);
    if (c.kind == StepKind::kNMinus1Theorem3) {
      if (c.proof) Line(out, c.proof->f);
    } else {
      LinesOnce(out, c.proof.get());
    }
  }
  fputs("0\n", out);
  fputs(last ? "0\n" : "\n", out);
}

// Whether c is an N + 1 record with its witnesses (a proved one).
bool HasNplus1Witnesses(const cert& c) {
  return c.kind == StepKind::kNPlus1Theorem15 || c.kind == StepKind::kNPlus1Factored;
}

void WriteNplus1C(FILE* out, const cert& c, bool last) {
  HeadC(out, c);
  LinesOnce(out, c.factors.get());
  fputs("0\n", out);
  if (HasNplus1Witnesses(c)) {
    Line(out, NatFromUint(c.algebraParam));
    LinesOnce(out, c.proof.get());
  } else {
    OutPrintf("%%W%% Case cert.h = %d NYI\n", StepKindCode(c));
  }
  fputs("0\n", out);
  fputs(last ? "0\n" : "\n", out);
}

void WriteRecordC(FILE* out, const cert& c, bool last) {
  switch (FamilyOf(c)) {
    case StepFamily::kCm:
      WriteCmC(out, c, last);
      break;
    case StepFamily::kNMinus1:
      WriteNminus1C(out, c, last);
      break;
    case StepFamily::kNPlus1:
      WriteNplus1C(out, c, last);
      break;
  }
}

// ---- the primitive-root tree, nested ----

// The flat certificate values of the final small prime: p, g, k, then k sub-certificates;
// 2, 1 for the prime 2.
std::vector<uint64_t> FlatValues(const Factor* list) {
  std::vector<uint64_t> v;
  for (const Factor* f = list; f; f = f->next.get()) v.push_back(NatToUint64(f->f));
  return v;
}

// How one nesting syntax writes a tree: "open p, g" for 2 ends with leaf_close; an odd prime
// continues with kids_open, its sub-trees (each between kid_open and kid_close, separated by
// kid_sep) and kids_close.
struct TreeSyntax {
  const char* open;
  const char* leaf_close;
  const char* kids_open;
  const char* kid_open;
  const char* kid_sep;
  const char* kid_close;
  const char* kids_close;
};

constexpr TreeSyntax kMapleTree = {"[", "]\n", ", [\n", "", ",\n", "", "]\n]\n"};
constexpr TreeSyntax kMathematicaTree = {"", "", ", {", "{", ", ", "}", "}"};

// Writes the tree that starts at v[pos] and moves pos past it; false (writing stops) when the
// values end early, which a certificate built by the prover never does.
bool WriteTree(FILE* out, const std::vector<uint64_t>& v, size_t& pos, const TreeSyntax& s) {
  if (pos + 2 > v.size()) return false;
  const unsigned long long p = v[pos], g = v[pos + 1];
  pos += 2;
  OutFprintf(out, "%s%llu, %llu", s.open, p, g);
  if (p == 2) {
    fputs(s.leaf_close, out);
    return true;
  }
  if (pos >= v.size()) return false;
  const uint64_t k = v[pos++];
  fputs(s.kids_open, out);
  for (uint64_t i = 0; i < k; ++i) {
    if (i > 0) fputs(s.kid_sep, out);
    fputs(s.kid_open, out);
    if (!WriteTree(out, v, pos, s)) return false;
    fputs(s.kid_close, out);
  }
  fputs(s.kids_close, out);
  return true;
}

void WriteSmallPrimeTree(FILE* out, const cert& c, const TreeSyntax& s) {
  const std::vector<uint64_t> v = FlatValues(c.proof.get());
  size_t pos = 0;
  WriteTree(out, v, pos, s);
}

bool IsSmallPrimeRecord(const cert& c) {
  return c.kind == StepKind::kSmallPrime;
}

// ---- format "maple" ----

void Number0(FILE* out, const BigNat& x) {
  WriteCertNumber(out, x);
}

// "  [", the nodes separated by ",", "  ]"; a node with its exponent is "[ p , e]".
void MapleList(FILE* out, const Factor* list, bool exponents) {
  fputs("  [\n", out);
  for (const Factor* f = list; f; f = f->next.get()) {
    if (f != list) fputs(",\n", out);
    if (exponents) {
      fputs("[\n", out);
      Line(out, f->f);
      OutFprintf(out, ", %d]\n", f->e);
    } else {
      Line(out, f->f);
    }
  }
  fputs("  ]\n", out);
}

void MapleHead(FILE* out, const cert& c) {
  fputs(" [\n", out);
  Number0(out, ZnModulus(c.N));
  OutFprintf(out, ",\n%d, %d,\n", c.D, StepKindCode(c));
}

void WriteCmMaple(FILE* out, const cert& c) {
  MapleHead(out, c);
  Number0(out, c.m);
  fputs(",\n  [\n", out);
  Number0(out, ValueOf(c.E.a));
  fputs(",\n", out);
  Line(out, ValueOf(c.E.b));
  fputs("  ],\n  [\n", out);
  Number0(out, ValueOf(c.P.x));
  fputs(",\n", out);
  Number0(out, ValueOf(c.P.y));
  fputs(",\n1\n  ],\n", out);
  MapleList(out, c.proof.get(), true);
  fputs(" ]", out);
}

void WriteNminus1Maple(FILE* out, const cert& c) {
  MapleHead(out, c);
  MapleList(out, c.factors.get(), true);
  fputs(",\n", out);
  MapleList(out, c.proof.get(), false);
  fputs(" ]", out);
}

// The witnesses of an N + 1 record as a list after its factors: the algebra parameter first,
// then the witnesses of the proof, in the order the "c" format writes them.
void WriteNplus1Maple(FILE* out, const cert& c) {
  MapleHead(out, c);
  MapleList(out, c.factors.get(), true);
  fputs(",\n  [\n", out);
  Line(out, NatFromUint(c.algebraParam));
  for (const Factor* f = c.proof.get(); f; f = f->next.get()) {
    fputs(",\n", out);
    Line(out, f->f);
  }
  fputs("  ]\n ]", out);
}

void WriteSmallPrimeMaple(FILE* out, const cert& c) {
  fputs("[", out);
  Number0(out, ZnModulus(c.N));
  fputs(",\n-1, 0, ", out);
  WriteSmallPrimeTree(out, c, kMapleTree);
  fputs("]]:\nCheckCertificate(\");\n", out);
}

void WriteRecordMaple(FILE* out, const cert& c, bool first, bool last) {
  if (first) fputs("lprint(`Next certificate`):\n[\n", out);
  if (last && IsSmallPrimeRecord(c)) {
    WriteSmallPrimeMaple(out, c);
    return;
  }
  switch (FamilyOf(c)) {
    case StepFamily::kCm:
      WriteCmMaple(out, c);
      break;
    case StepFamily::kNMinus1:
      WriteNminus1Maple(out, c);
      break;
    case StepFamily::kNPlus1:
      WriteNplus1Maple(out, c);
      break;
  }
  fputs(last ? "\n]:\nCheckCertificate(\");\n" : ",\n", out);
}

// ---- format "mathematica": the final small prime's fragment only ----

void WriteRecordMathematica(FILE* out, const cert& c, bool last, int ncert) {
  if (FamilyOf(c) != StepFamily::kNMinus1) return;
  if (!last || !IsSmallPrimeRecord(c)) {
    OutPrintf("%%!%% Not implemented\n");
    return;
  }
  if (ncert == 0) fputs("{", out);
  WriteSmallPrimeTree(out, c, kMathematicaTree);
  fputs("}}\n", out);
}

// ---- writing a whole certificate to its file ----

// Writes all of text to fd; false on an error.
bool WriteAll(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// How a certificate file was written.
enum class FileWrite { kWritten, kCannotOpen, kCannotWrite };

FileWrite Written(bool ok) {
  return ok ? FileWrite::kWritten : FileWrite::kCannotWrite;
}

// Appends text to file under an exclusive lock, so that two runs appending to one file never
// mix their certificates; a file that does not end with a line end gets one first, so that the
// certificate starts on a line of its own.
FileWrite AppendWhole(const std::string& file, const std::string& text) {
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return FileWrite::kCannotOpen;
  // Where the file system has no locks, the one write below is all there is.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  char last = '\n';
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const int rd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (rd >= 0) {
      if (pread(rd, &last, 1, st.st_size - 1) != 1) last = '\n';
      close(rd);
    }
  }
  bool ok = WriteAll(fd, last == '\n' ? text : "\n" + text);
  // Closing the descriptor releases the lock.
  ok = close(fd) == 0 && ok;
  return Written(ok);
}

// Writes text to a new file beside `file` and puts its name in tmp. The new file gets the
// permissions of `file` when it exists, else those a new file would get.
FileWrite WriteBeside(const std::string& file, const std::string& text, std::string& tmp) {
  tmp = file + ".tmp.XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return FileWrite::kCannotOpen;
  struct stat st;
  mode_t mode;
  if (stat(file.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(tmp.c_str());
  return Written(ok);
}

// Replaces file by text: written beside it first and renamed over it, so that a run killed
// while writing leaves the old file whole. Where file exists and is no regular file (a
// device, a pipe) it is written in place.
FileWrite ReplaceWhole(const std::string& file, const std::string& text) {
  struct stat st;
  if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    const int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return FileWrite::kCannotOpen;
    bool ok = WriteAll(fd, text);
    ok = close(fd) == 0 && ok;
    return Written(ok);
  }
  // A file that may not be written is not replaced either.
  if (access(file.c_str(), F_OK) == 0 && access(file.c_str(), W_OK) != 0)
    return FileWrite::kCannotOpen;
  std::string tmp;
  const FileWrite w = WriteBeside(file, text, tmp);
  if (w != FileWrite::kWritten) return w;
  if (rename(tmp.c_str(), file.c_str()) != 0) {
    unlink(tmp.c_str());
    return FileWrite::kCannotOpen;
  }
  return FileWrite::kWritten;
}

// The line of a certificate file that could not be written; false.
bool CannotWrite(FileWrite w, const std::string& file) {
  OutPrintf("%%!%% Cannot %s certificate file %s\n", w == FileWrite::kCannotOpen ? "open" : "write",
            file.c_str());
  return false;
}

// The certificate of the Primo or the PARI format ("Primo", "PARI" in the lines).
bool BuildOwnFileCertificate(std::string& text, bool pari, const char* label, const cert* tabcert,
                             int ncert, const BigNat& n) {
  return pari ? BuildPariCertificate(text, tabcert, ncert, n)
              : BuildPrimoCertificate(text, label, tabcert, ncert, n);
}

// The certificate is built before any file is touched, so that a proof the format cannot
// express leaves no file behind. With -A every certificate gets a new file of its own.
int PrintPrimoCertif(const CertOutput& co, const cert* tabcert, int ncert, const BigNat* n,
                     long double t0) {
  if (ncert < 0 && n == nullptr) return 0;
  const bool pari = IsPariFormat(co.format);
  const char* kind = pari ? "PARI" : "Primo";
  std::string text;
  if (!BuildOwnFileCertificate(text, pari, co.label, tabcert, ncert,
                               ncert >= 0 ? ZnModulus(tabcert[0].N) : *n)) {
    OutPrintf("%%!%% No %s certificate is written for this number\n", kind);
    return 0;
  }
  std::string name = co.file;
  FileWrite w = FileWrite::kCannotOpen;
  if (co.mode[0] == 'a') {
    // Written once beside the file, then linked to the first free name: link, unlike rename,
    // never replaces an existing file, and the certificate appears whole.
    std::string tmp;
    w = WriteBeside(co.file, text, tmp);
    if (w == FileWrite::kWritten) {
      w = FileWrite::kCannotOpen;
      for (int i = 1; i <= kPrimoAppendMax; ++i) {
        name = PrimoAppendName(co.file, i);
        if (link(tmp.c_str(), name.c_str()) == 0) {
          w = FileWrite::kWritten;
          break;
        }
        if (errno != EEXIST) break;
      }
      unlink(tmp.c_str());
    }
  } else {
    w = ReplaceWhole(name, text);
  }
  if (w != FileWrite::kWritten) return CannotWrite(w, name);
  if (settings.orpaverbose >= 0) {
    OutPrintf("%% %s certificate in %s\n", kind, name.c_str());
    OutPrintf("%%T%% PrintCertif: %lf\n", static_cast<double>((ThreadCpuTimeMs() - t0) / 1000));
  }
  return 1;
}

}  // namespace

void WriteCertNumber(FILE* out, const BigNat& x) {
  NatFprintLines(out, x, settings.certradix, kCertLineDigits, "", "\\");
}

void WriteCertif(FILE* out, const char* format, const char* label, const cert* tabcert, int ncert) {
  const CertFormat f = FormatOf(format);
  if (f == kFormatPrimo || f == kFormatPari) {
    std::string text;
    if (ncert >= 0 && BuildOwnFileCertificate(text, f == kFormatPari, label, tabcert, ncert,
                                              ZnModulus(tabcert[0].N)))
      fputs(text.c_str(), out);
    return;
  }
  if (label[0] != '\0') OutFprintf(out, "%s%s\n", f == kFormatLelisp ? "; " : "", label);
  for (int k = 0; k <= ncert; ++k) {
    const cert& c = tabcert[k];
    const bool first = k == 0, last = k == ncert;
    switch (f) {
      case kFormatC:
        WriteRecordC(out, c, last);
        break;
      case kFormatMaple:
        WriteRecordMaple(out, c, first, last);
        break;
      case kFormatMathematica:
        WriteRecordMathematica(out, c, last, ncert);
        break;
      case kFormatLelisp:
      case kFormatPrimo:
      case kFormatPari:
      case kFormatOther:
        break;
    }
  }
}

bool IsKnownCertFormat(const char* name) {
  for (const NamedFormat& f : kFormats)
    if (strcmp(name, f.name) == 0) return true;
  return false;
}

std::string KnownCertFormats() {
  std::string names;
  for (const NamedFormat& f : kFormats) {
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

bool CertIsComplete(const cert* tabcert, int ncert) {
  if (ncert < 0) return true;
  const cert& last = tabcert[ncert];
  return IsSmallPrimeRecord(last) && last.proof != nullptr;
}

int PrintCertif(const CertOutput& co, const cert* tabcert, int ncert, const BigNat* n) {
  const long double t0 = ThreadCpuTimeMs();
  if (!CertIsComplete(tabcert, ncert)) {
    OutPrintf("%%!%% The proof is not complete: no certificate is written\n");
    return 0;
  }
  if (IsPrimoFormat(co.format) || IsPariFormat(co.format))
    return PrintPrimoCertif(co, tabcert, ncert, n, t0);
  // The certificate is made whole in memory, then goes to the file in one piece.
  char* buf = nullptr;
  size_t size = 0;
  FILE* mem = open_memstream(&buf, &size);
  if (mem == nullptr) return CannotWrite(FileWrite::kCannotWrite, co.file);
  WriteCertif(mem, co.format, co.label, tabcert, ncert);
  const bool built = fclose(mem) == 0;
  const std::string text(buf, size);
  free(buf);
  if (!built) return CannotWrite(FileWrite::kCannotWrite, co.file);
  // A certificate cut short by a full disk must not pass for a written one.
  const FileWrite w = co.mode[0] == 'a' ? AppendWhole(co.file, text) : ReplaceWhole(co.file, text);
  if (w != FileWrite::kWritten) return CannotWrite(w, co.file);
  if (settings.orpaverbose >= 0) OutPrintf("%%T%% PrintCertif: %lf\n", ThreadCpuSecondsSince(t0));
  return 1;
}

}  // namespace orpa

// A long proof killed twice, once in the descent and once in the proving phase, and resumed
// from its history each time: no step found or proved before a kill is done again, and the
// certificate checks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/run_program.h"

namespace orpa::test {
namespace {

// The least prime above floor(pi * 10^699), 700 digits: about 12 s of CPU time on one thread,
// 157 steps.
const char* const kPrime700 =
    "3141592653589793238462643383279502884197169399375105820974944592307816406286208998628034825"
    "3421170679821480865132823066470938446095505822317253594081284811174502841027019385211055596"
    "4462294895493038196442881097566593344612847564823378678316527120190914564856692346034861045"
    "4326648213393607260249141273724587006606315588174881520920962829254091715364367892590360011"
    "3305305488204665213841469519415116094330572703657595919530921861173819326117931051185480744"
    "6237996274956735188575272489122793818301194912983367336244065664308602139494639522473719070"
    "2179860943702770539217176293176752384674818467669405132000568127145263560827785771342757789"
    "609173637178721468440901224953430146549585371050792279689259213";

// A run of orpa in the background, its output in files of dir.
class Background {
 public:
  Background(const TempDir& dir, const std::string& name, const std::vector<std::string>& args)
      : out_(dir.path() + "/" + name + ".out"), err_(dir.path() + "/" + name + ".err") {
    pid_ = fork();
    if (pid_ == 0) ExecChild(ORPA_BIN, "orpa", args, open("/dev/null", O_RDONLY), out_, err_);
  }

  // Waits until ready() holds (then kills the run with SIGKILL and returns true) or the run
  // ends by itself (false).
  template <class Ready>
  bool KillWhen(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready()) {
        kill(pid_, SIGKILL);
        Wait();
        return signal_ == SIGKILL;
      }
      int ws = 0;
      if (waitpid(pid_, &ws, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Waits for the end of the run; its exit status (-1 after a signal).
  int Wait() {
    int ws = 0;
    if (pid_ > 0 && waitpid(pid_, &ws, 0) == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
      signal_ = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
    }
    return status_;
  }

  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }

  std::string out() const { return ReadFile(out_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int status_ = -1, signal_ = 0;
};

int Count(const std::string& text, const std::regex& re) {
  return static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// The complete lines of a file (a kill may have cut the last one).
int Lines(const std::string& path) {
  const std::string text = ReadFile(path);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The indices k of the "% N_k=" lines (the steps whose search began).
std::vector<int> SearchedSteps(const std::string& out) {
  static const std::regex kNumber("\n% N_([0-9]+)=");
  std::vector<int> v;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kNumber);
       it != std::sregex_iterator(); ++it)
    v.push_back(std::stoi((*it)[1]));
  return v;
}

int WentTo(const std::string& out) {
  std::smatch m;
  static const std::regex kDepth("% Went to depth ([0-9]+)\n");
  return std::regex_search(out, m, kDepth) ? std::stoi(m[1]) : -1;
}

TEST(Interrupted, AProofKilledInBothPhasesResumesWithoutRedoingItsSteps) {
  TempDir dir;
  const std::string input = dir.Write("n.txt", std::string(kPrime700) + "\n");
  const std::string cert = dir.path() + "/n.cert", history = cert + ".history";
  const std::vector<std::string> resume = {Data(), "-f", input, "-R", history,
                                           "-C",   cert, "-v1", "-j1"};

  // Killed in the descent, once 30 steps are in the history.
  Background first(dir, "first", {Data(), "-f", input, "-C", cert, "-j1"});
  ASSERT_TRUE(first.KillWhen([&] {
    return ReadFile(history).find("% End of depth 30\n") != std::string::npos;
  })) << "the proof ended before it could be killed in the descent";
  EXPECT_NE(first.out().find("% History of this proof in " + history + "\n"), std::string::npos);

  // Resumed, then killed in the proving phase once ten proofs are kept.
  Background second(dir, "second", resume);
  ASSERT_TRUE(second.KillWhen([&] { return Lines(history + ".proofs") >= 10; }))
      << "the proof ended before it could be killed in the proving phase";
  const std::string out2 = second.out();
  const int depth2 = WentTo(out2);
  EXPECT_GE(depth2, 30) << out2;
  // Only the step that was under way (searched again from where it stood) and the ones after
  // it are searched.
  for (int k : SearchedSteps(out2)) EXPECT_GE(k, depth2) << "step " << k << " searched again";
  EXPECT_NE(out2.find("% Time for building is"), std::string::npos) << out2;
  const int kept = Lines(history + ".proofs");

  // Resumed to the end.
  Background third(dir, "third", resume);
  EXPECT_EQ(third.Wait(), 0);
  const std::string out3 = third.out();
  EXPECT_NE(out3.find("\nThis number is prime\n"), std::string::npos) << out3;
  EXPECT_EQ(out3.find("%W% The proof of step"), std::string::npos) << out3;
  // The descent was complete: at most its last step is searched again (from the discriminant
  // it took).
  EXPECT_LE(SearchedSteps(out3).size(), 1u) << out3;
  // Every proof kept is taken; at most the final step is proved again besides the others.
  const int steps = Count(out3, std::regex("% Starting proving job for step "));
  const int proved = Count(out3, std::regex("%T% ProveStep\\("));
  EXPECT_GT(steps, 40);  // well beyond the 30 steps of the first run
  EXPECT_LE(proved, steps - kept + 1) << "kept " << kept << " of " << steps;
  EXPECT_NE(out3.find("% Proofs read back from the history and checked: "), std::string::npos);

  const RunResult check = RunOrpacheck({"-f", cert});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find(" n "), std::string::npos) << check.out;
  // A proof that ended removes its history.
  EXPECT_FALSE(std::filesystem::exists(history));
  EXPECT_FALSE(std::filesystem::exists(history + ".proofs"));
}

}  // namespace
}  // namespace orpa::test

// tests/cli/run_program.h — running the built programs with a given input and collecting
// what they print and how they end.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orpa::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orpa-cli-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes bytes to the file name inside the directory and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, -1 when the program was killed by a signal
  int signal = 0;   // the signal that ended it, 0 when it exited
};

// In a child process: standard input from the descriptor fin, output and error to the files
// out and err, then the program at bin with argv[0] = name and the arguments.
[[noreturn]] inline void ExecChild(const std::string& bin, const std::string& name,
                                   const std::vector<std::string>& args, int fin,
                                   const std::string& out, const std::string& err) {
  int fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fin < 0 || fout < 0 || ferr < 0) _exit(126);
  dup2(fin, 0);
  dup2(fout, 1);
  dup2(ferr, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

// Runs the program at bin with argv[0] = name and the arguments, standard input read from
// the bytes of input; output and error go through files, so no pipe can fill up.
inline RunResult RunProgram(const std::string& bin, const std::string& name,
                            const std::vector<std::string>& args, const std::string& input = "") {
  TempDir dir;
  std::string in = dir.Write("stdin", input);
  std::string out = dir.path() + "/stdout", err = dir.path() + "/stderr";
  pid_t pid = fork();
  if (pid == 0) ExecChild(bin, name, args, open(in.c_str(), O_RDONLY), out, err);
  RunResult r;
  int ws = 0;
  waitpid(pid, &ws, 0);
  if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// As RunProgram, with standard input a terminal (a pseudo-terminal) on which input is typed,
// followed by the end-of-file character. Output and error go through files.
inline RunResult RunProgramAtTerminal(const std::string& bin, const std::string& name,
                                      const std::vector<std::string>& args,
                                      const std::string& input) {
  TempDir dir;
  std::string out = dir.path() + "/stdout", err = dir.path() + "/stderr";
  RunResult r;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
  const std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ExecChild(bin, name, args, open(slave.c_str(), O_RDWR), out, err);
  }
  // Typed on a line of its own, the end-of-file character (^D) ends the input.
  const std::string typed = input + "\x04";
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
    r.status = -2;
  int ws = 0;
  waitpid(pid, &ws, 0);
  close(master);
  if (WIFEXITED(ws) && r.status != -2) r.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

inline RunResult RunOrpa(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgram(ORPA_BIN, "orpa", args, input);
}
inline RunResult RunOrpacheck(const std::vector<std::string>& args) {
  return RunProgram(ORPACHECK_BIN, "orpacheck", args);
}

// The data path prefix of the shipped data (it ends with the separator, as -l wants).
inline std::string DataPrefix() {
  return std::string(ORPA_SOURCE_DIR) + "/";
}
// The option -l with that prefix, as one word.
inline std::string Data() {
  return "-l" + DataPrefix();
}

// Replaces the seconds of every timing line, with the blanks that pad them, by " #", so
// outputs compare exactly: "% Time for this number is #s".
inline std::string MaskTimes(const std::string& out) {
  static const std::regex kTime("([Tt]ime[^\n]* is) *[0-9]+\\.[0-9]+");
  return std::regex_replace(out, kTime, "$1 #");
}

}  // namespace orpa::test

// The run command (scripts/client.sh) in a checkout of its own, as a user types it: the script, with the
// setup script and cmake standing in as no-ops (the test's build made the programs already), and the
// built client, demo servers and data tool where the script looks for them. Used by the sources that
// define NERIM_SHELL_TEST_RUN_SCRIPT, _CLIENT, _DEMO_SERVERS and _DEMO_TOOL.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "TempDir.h"

extern char** environ;

namespace nerim::test {

// A bound against a hang only: on two loaded cores a run takes a minute or two.
constexpr int kRunBoundMs = 600000;
constexpr const char* kData = "build/default/demo";
// The exit status of a run whose whileRunning step did not see what it waited for.
constexpr int kNotCame = 96;

struct ScriptRun {
  nerim::test::ChildResult result;
  std::string output;            // the script's standard output and error
  std::string closing;           // its closing line ("nerim-client: ..."), or empty
  std::vector<std::string> log;  // the game log's texts
  std::string logText;           // the same, one per line, for failure messages
};

// A checkout holding the run script, stand-ins for its setup and build steps, and the built
// programs where the script looks for them.
class Checkout {
 public:
  Checkout() {
    root_.write("scripts/setup.sh", "echo 'setup: all dependencies present'\n");
    root_.write("bin/cmake", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(root_.file("bin/cmake"), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(NERIM_SHELL_TEST_RUN_SCRIPT, root_.file("scripts/client.sh"));
    Program("client/nerim-client", NERIM_SHELL_TEST_CLIENT);
    Program("demo-data/nerim-demo-data", NERIM_SHELL_TEST_DEMO_TOOL);
    Program("demo-servers/nerim-demo-servers", NERIM_SHELL_TEST_DEMO_SERVERS);
  }

  std::string file(const std::string& name) const { return root_.file(name); }
  // A file of the data directory, written before the run (the player's settings).
  void WriteData(const std::string& name, const std::string& bytes) const {
    root_.write(std::string(kData) + "/" + name, bytes);
  }
  std::string ReadData(const std::string& name) const { return root_.read(std::string(kData) + "/" + name); }
  bool DataExists(const std::string& name) const { return root_.exists(std::string(kData) + "/" + name); }
  // Servers of the test's own instead of the built ones: a shell script.
  void ReplaceServers(const std::string& script) const {
    const std::string path = root_.file("build/default/apps/demo-servers/nerim-demo-servers");
    std::filesystem::remove(path);
    root_.write("build/default/apps/demo-servers/nerim-demo-servers", script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  // Runs "bash scripts/client.sh args" without a display, the demo's variables only as given (a
  // display too, when given). whileRunning, when given, runs beside the script (in a child of the
  // test's, the script's parent) and is false when what it waited for did not come.
  ScriptRun Run(const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& environment = {},
                const std::function<bool(pid_t script)>& whileRunning = nullptr) const {
    const std::string output = root_.file("output.txt");
    const std::string path =
        root_.file("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::vector<std::string> words = {"/bin/bash", root_.file("scripts/client.sh")};
    words.insert(words.end(), args.begin(), args.end());
    ScriptRun run;
    run.result = nerim::test::RunInChild(
        [&] {
          std::vector<std::string> ours;
          for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            if (variable.rfind("NERIM_", 0) == 0) ours.push_back(variable.substr(0, variable.find('=')));
          }
          for (const std::string& name : ours) unsetenv(name.c_str());
          unsetenv("DISPLAY");
          setenv("HOME", home_.path().c_str(), 1);
          setenv("PATH", path.c_str(), 1);
          for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
          const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd < 0) return 97;
          dup2(fd, STDOUT_FILENO);
          dup2(fd, STDERR_FILENO);
          close(fd);
          if (!whileRunning) return nerim::test::ExecProgram(words);
          const pid_t script = fork();
          if (script == 0) _exit(nerim::test::ExecProgram(words));
          const bool came = whileRunning(script);
          int status = 0;
          while (waitpid(script, &status, 0) < 0 && errno == EINTR) {
          }
          if (!came) return kNotCame;
          return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        },
        kRunBoundMs);
    run.output = root_.read("output.txt");
    size_t begin = 0;
    for (size_t end; (end = run.output.find('\n', begin)) != std::string::npos; begin = end + 1) {
      const std::string line = run.output.substr(begin, end - begin);
      if (line.rfind("nerim-client: ", 0) == 0) run.closing = line;
    }
    for (const nerim::test::GameLogLine& line : nerim::test::ParseGameLog(ReadData("nerim-ios.log"))) {
      run.log.push_back(line.text);
      run.logText += line.text + "\n";
    }
    return run;
  }

 private:
  void Program(const std::string& name, const std::string& built) const {
    const std::filesystem::path link = root_.file("build/default/apps/" + name);
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(built, link);
  }

  nerim::test::TempDir root_;
  nerim::test::TempDir home_;  // the client's default keychain lies below it
};

}  // namespace nerim::test

// The real executable: create-account with the client's derivation, then serve and sign in.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "crypto/crypto.h"
#include "test_server.h"

// Declared so that posix_spawn hands each child this process's environment, including the
// XDG_DATA_HOME and ORVELLE_DATABASE_URL values the tests set just before spawning.
extern char** environ;

namespace orvelle::testing {
namespace {

// A started process plus the read end of its standard output; the caller must close out and reap
// pid with wait_exit.
struct Child {
  pid_t pid = -1;
  int out = -1;  // its standard output
};

// Runs args[0] as a path with no PATH search. It writes stdin_text in one call and then closes the
// pipe, so the child reads that text followed by end of input. It returns with the child's output
// still unread.
Child spawn(const std::vector<std::string>& args, const std::string& stdin_text = "") {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the read end of one pipe becomes stdin and the write end of the other becomes
  // stdout. The parent's ends are closed there so that end of file can reach each side.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("could not start " + args[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends. If out_pipe[1] stayed open here, read_line would never see
  // end of file once the child exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (!stdin_text.empty() && write(in_pipe[1], stdin_text.data(), stdin_text.size()) < 0) {
    throw std::runtime_error("write failed");
  }
  // Closed even when stdin_text is empty, so a child that reads stdin stops waiting.
  close(in_pipe[1]);
  child.out = out_pipe[0];
  return child;
}

// Reads one byte at a time so nothing after the newline is consumed. The newline is dropped. At
// end of file or on a read error it returns whatever arrived, or an empty string if nothing did.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

// Blocks until the child ends. It returns the exit code, or -1 if the child was killed by a
// signal, so a handled SIGTERM that ends in 0 can be told apart from death by the signal.
int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, CreateAccountThenServeAndSignInWithTheClientsDerivation) {
  // A SQLite file, or a postgresql:// URL when the suite runs on PostgreSQL.
  TestDatabase database;
  std::string db = database.location();
  ::setenv("XDG_DATA_HOME", database.dir().c_str(), 1);

  // The email is in mixed case and the password has a non-ASCII letter and spaces. The password is
  // read from stdin up to the newline, and the confirmation echoes the email as typed.
  auto create = spawn({ORVELLE_SERVICE_BINARY, "create-account", "--email", "Cli@Example.com",
                       "--password-stdin", "--verified", "--db", db},
                      "pässword with spaces\n");
  EXPECT_EQ(read_line(create.out), "Account created for Cli@Example.com.");
  close(create.out);
  EXPECT_EQ(wait_exit(create.pid), 0);

  // This differs from the first account only in case, yet it must exit with 1, so account emails
  // are matched without regard to case.
  auto duplicate = spawn({ORVELLE_SERVICE_BINARY, "create-account", "--email", "cli@example.com",
                          "--password-stdin", "--db", db},
                         "other\n");
  close(duplicate.out);
  EXPECT_EQ(wait_exit(duplicate.pid), 1);

  // A URL is also found in the environment, where its password stays off the command line.
  std::vector<std::string> serve_args = {ORVELLE_SERVICE_BINARY, "--listen", "127.0.0.1:0"};
  // PostgreSQL reaches the server through the environment variable, while SQLite gets its path
  // through --db.
  if (database.postgres()) {
    ::setenv("ORVELLE_DATABASE_URL", db.c_str(), 1);
  } else {
    serve_args.insert(serve_args.end(), {"--db", db});
  }
  // The environment is copied into the child at spawn time, so unsetting the URL right after does
  // not affect the running server.
  auto serve = spawn(serve_args);
  ::unsetenv("ORVELLE_DATABASE_URL");
  std::string first = read_line(serve.out);
  const std::string prefix = "listening on http://127.0.0.1:";
  // rfind with position 0 checks only whether the line starts with the prefix.
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  auto port = static_cast<unsigned short>(std::stoi(first.substr(prefix.size())));

  // Sign in exactly as the client does: kdf-params, PBKDF2 over the salt text, bytes 32-63.
  auto params =
      http_request(port, "POST", "/api/auth/kdf-params", R"({"email":"CLI@example.com"})");
  ASSERT_EQ(params.status, 200u) << params.body;
  std::string salt = params.json["salt"];
  EXPECT_EQ(salt.size(), 44u);
  EXPECT_EQ(params.json["kdf_iterations"], 600000);
  crypto::initialize();
  // The salt text from kdf-params is used as the PBKDF2 salt exactly as received. Of the 64
  // derived bytes, bytes 32 to 63 are base64-encoded as auth_key_hash. A third casing of the email
  // is used at each step.
  std::string derived = crypto::pbkdf2_sha256("pässword with spaces", salt, 600000, 64);
  nlohmann::json login_body = {{"email", "cli@example.com"},
                               {"auth_key_hash", crypto::base64_encode(derived.substr(32))}};
  auto login = http_request(port, "POST", "/api/auth/login", login_body.dump());
  EXPECT_EQ(login.status, 200u) << login.body;
  EXPECT_EQ(login.json["user"]["email"], "cli@example.com");
  EXPECT_EQ(login.json["user"]["email_verified"], true);
  EXPECT_EQ(http_request(port, "GET", "/signup").status, 200u);

  // The server must treat SIGTERM as a shutdown and exit with 0. Death by the signal would make
  // wait_exit return -1.
  kill(serve.pid, SIGTERM);
  close(serve.out);
  EXPECT_EQ(wait_exit(serve.pid), 0);
}

TEST(CommandLine, CreateOrganizationLeavesItWaitingForAnExistingOwner) {
  TestDatabase database;
  std::string db = database.location();
  ::setenv("XDG_DATA_HOME", database.dir().c_str(), 1);
  // Runs one command and returns its exit status together with its first output line.
  auto run = [&](const std::vector<std::string>& args, const std::string& input = "") {
    auto child = spawn(args, input);
    std::string line = read_line(child.out);
    close(child.out);
    return std::make_pair(wait_exit(child.pid), line);
  };

  EXPECT_EQ(run({ORVELLE_SERVICE_BINARY, "create-account", "--email", "boss@example.com",
                 "--password-stdin", "--verified", "--db", db},
                "a long master password\n")
                .first,
            0);
  // A missing --name exits with 2, while an owner email with no account exits with 1.
  EXPECT_EQ(run({ORVELLE_SERVICE_BINARY, "create-organization", "--owner-email", "boss@example.com",
                 "--db", db})
                .first,
            2);  // no --name
  EXPECT_EQ(run({ORVELLE_SERVICE_BINARY, "create-organization", "--name", "Acme", "--owner-email",
                 "nobody@example.com", "--db", db})
                .first,
            1);
  // The name is padded with spaces and the email is in mixed case. The single output line is the
  // new organization's id, expected to be 36 characters.
  auto [status, id] = run({ORVELLE_SERVICE_BINARY, "create-organization", "--name", " Acme Inc. ",
                           "--owner-email", "Boss@Example.com", "--db", db});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(id.size(), 36u) << id;

  auto stored = database.open(1);
  // The owner is recorded only as pending_owner_id, and a null set_up_at means the organization
  // has not been set up yet.
  auto row = stored->query_one(
      "SELECT o.name, u.email, o.set_up_at FROM organizations o JOIN users u ON "
      "u.id = o.pending_owner_id WHERE o.id = ?",
      {id});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text(0), "Acme Inc.");
  EXPECT_EQ(row->text(1), "boss@example.com");
  EXPECT_TRUE(row->is_null(2));
  // Exactly one row, so the two failed runs created nothing.
  EXPECT_EQ(stored->query_one("SELECT COUNT(*) FROM organizations")->integer(0), 1);
}

}  // namespace
}  // namespace orvelle::testing

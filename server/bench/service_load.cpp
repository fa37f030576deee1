// Load generator for the vault service benchmark (server/bench/run.sh). Signs up one account,
// fills it with items, then measures on keep-alive loopback connections:
//   - authenticated small requests per second (GET /api/preferences) at several concurrencies,
//     spread round-robin over every port given;
//   - the latency of GET /api/vault/items (p50/p99).
// Prints one tab-separated line: rps per concurrency…, list p50 ms, list p99 ms.
#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using Clock = std::chrono::steady_clock;

namespace {

// One keep-alive connection to one instance.
class Client {
 public:
  // Each Client owns its own io_context, so worker threads share no asio state. The blocking
  // connect throws if nothing listens on the port.
  explicit Client(unsigned short port) : stream_(ioc_) {
    stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // Sends one HTTP/1.1 keep-alive request and reads its whole response, returning the status and
  // the body. prepare_payload sets Content-Length from the body. A bearer header is added only
  // when a token is given, and a JSON content type only when there is a body. Network errors
  // throw.
  std::pair<unsigned, std::string> send(bhttp::verb method, const std::string& target,
                                        const std::string& token, const std::string& body = "") {
    bhttp::request<bhttp::string_body> req(method, target, 11);
    req.set(bhttp::field::host, "127.0.0.1");
    req.set(bhttp::field::accept, "application/json");
    if (!token.empty()) req.set(bhttp::field::authorization, "Bearer " + token);
    if (!body.empty()) {
      req.set(bhttp::field::content_type, "application/json");
      req.body() = body;
    }
    req.keep_alive(true);
    req.prepare_payload();
    bhttp::write(stream_, req);
    bhttp::response_parser<bhttp::string_body> parser;
    // Raised to 256 MiB so that the parser's default body limit does not cut off a large item
    // list.
    parser.body_limit(256 * 1024 * 1024);
    bhttp::read(stream_, buffer_, parser);
    return {parser.get().result_int(), parser.get().body()};
  }

 private:
  asio::io_context ioc_;
  beast::tcp_stream stream_;
  // Kept across calls, so any bytes read past one response are still there for the next read.
  beast::flat_buffer buffer_;
};

// Returns the standard padded base64 of `bytes` random bytes, encoding three bytes per four
// characters. For example, 32 bytes make 11 groups, and the last group has only two bytes, so it
// ends in one '='. That gives 44 characters in all, while 600 bytes give 800 characters with no
// padding. A new generator is seeded from random_device on every call.
std::string random_b64(std::size_t bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 rng(std::random_device{}());
  std::string raw;
  for (std::size_t i = 0; i < bytes; ++i) raw += static_cast<char>(rng() & 0xff);
  std::string out;
  for (std::size_t i = 0; i < raw.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(raw[i]) << 16;
    if (i + 1 < raw.size()) n |= static_cast<unsigned char>(raw[i + 1]) << 8;
    if (i + 2 < raw.size()) n |= static_cast<unsigned char>(raw[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < raw.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < raw.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

// Any unexpected status prints the body and ends the whole process with exit code 1.
void expect(unsigned status, unsigned wanted, const std::string& what, const std::string& body) {
  if (status != wanted) {
    std::cerr << what << " answered " << status << ": " << body << "\n";
    std::exit(1);
  }
}

// Starts `concurrency` threads, and worker w uses port w % ports.size(). For example, 8 workers on
// 2 ports give 4 connections to each port. ports must not be empty. Requests that do not answer
// 200 are still counted in done and are only reported. The rate is the total count divided by the
// time from spawning the threads to the last join, which includes each thread's connect.
double requests_per_second(const std::vector<unsigned short>& ports, const std::string& token,
                           int concurrency, std::chrono::milliseconds duration) {
  std::atomic<long> done{0};
  std::atomic<bool> failed{false};
  auto until = Clock::now() + duration;
  std::vector<std::thread> workers;
  for (int w = 0; w < concurrency; ++w) {
    workers.emplace_back([&, w] {
      Client client(ports[static_cast<std::size_t>(w) % ports.size()]);
      while (Clock::now() < until) {
        if (client.send(bhttp::verb::get, "/api/preferences", token).first != 200) failed = true;
        ++done;
      }
    });
  }
  auto start = Clock::now();
  for (auto& t : workers) t.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (failed) std::cerr << "some small requests failed\n";
  return static_cast<double>(done) / seconds;
}

}  // namespace

// Parses the options, signs up and logs in one fresh account, and fills it with items. It then
// runs the throughput rounds and the sequential list timings, and prints the results.
int main(int argc, char** argv) {
  std::vector<unsigned short> ports;
  int items = 1000;
  int list_requests = 100;
  std::chrono::milliseconds duration{3000};
  std::vector<int> concurrencies = {1, 8, 32};
  // An unknown option, or an option with no value after it, prints the usage text and exits with
  // 2.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc)
      ports.push_back(static_cast<unsigned short>(std::stoi(argv[++i])));
    else if (a == "--items" && i + 1 < argc)
      items = std::stoi(argv[++i]);
    else if (a == "--seconds" && i + 1 < argc)
      duration = std::chrono::milliseconds(static_cast<long>(std::stod(argv[++i]) * 1000));
    else if (a == "--list-requests" && i + 1 < argc)
      list_requests = std::stoi(argv[++i]);
    else {
      std::cerr << "usage: orvelle-service-load --port P [--port P2] [--items N] [--seconds S] "
                   "[--list-requests N]\n";
      return 2;
    }
  }
  if (ports.empty()) ports.push_back(8787);

  // One connection, to the first port, does the setup and every list-latency request.
  Client setup(ports.front());
  // A random number in the address gives each run a new account, so a repeated run does not
  // collide with an earlier one.
  std::string email = "bench-" + std::to_string(std::random_device{}()) + "@example.com";
  // The same random value is sent as auth_key_hash at register and at login, so the login matches.
  std::string key = random_b64(32);
  auto [s1, b1] = setup.send(bhttp::verb::post, "/api/auth/register", "",
                             nlohmann::json{{"email", email},
                                            {"salt", "bench salt"},
                                            {"kdf_iterations", 600000},
                                            {"auth_key_hash", key}}
                                 .dump());
  expect(s1, 201, "register", b1);
  auto [s2, b2] = setup.send(bhttp::verb::post, "/api/auth/login", "",
                             nlohmann::json{{"email", email}, {"auth_key_hash", key}}.dump());
  expect(s2, 200, "login", b2);
  std::string token = nlohmann::json::parse(b2)["token"];
  // Each item carries 600 random bytes of ciphertext and a 12-byte IV, both base64 encoded, so the
  // list response grows with --items.
  for (int i = 0; i < items; ++i) {
    auto [s, b] = setup.send(
        bhttp::verb::post, "/api/vault/items", token,
        nlohmann::json{{"type", "login"}, {"ciphertext", random_b64(600)}, {"iv", random_b64(12)}}
            .dump());
    expect(s, 201, "create item", b);
  }

  std::vector<double> rps;
  // The concurrency levels run one after another in the order listed, each for the full duration.
  for (int c : concurrencies) rps.push_back(requests_per_second(ports, token, c, duration));

  std::vector<double> latencies;
  // Requests go one at a time, and each time covers writing the request and reading the full
  // response.
  for (int i = 0; i < list_requests; ++i) {
    Client& client = setup;
    auto start = Clock::now();
    auto [s, b] = client.send(bhttp::verb::get, "/api/vault/items", token);
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    expect(s, 200, "list items", b.substr(0, 200));
  }
  std::sort(latencies.begin(), latencies.end());
  // Takes index floor(p × n), clamped to n − 1. With 100 samples, p50 is the sample at index 50
  // and p99 is the one at index 99, the slowest.
  auto pct = [&](double p) {
    return latencies[std::min(latencies.size() - 1,
                              static_cast<std::size_t>(p * static_cast<double>(latencies.size())))];
  };
  // Prints the rates rounded to whole numbers and tab separated, followed by the two latencies in
  // milliseconds with one decimal.
  for (double r : rps) std::printf("%.0f\t", r);
  std::printf("%.1f\t%.1f\n", pct(0.50), pct(0.99));
  return 0;
}

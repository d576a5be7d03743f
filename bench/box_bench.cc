// box_bench: the box store against LevelDB and SQLite (WAL) on one workload,
// each without syncing and with a sync per write:
//   put/1     10,000 puts of ~1 KiB JSON texts under integer keys, one per write
//   put/100   the same in writes of 100 entries
//   reopen    open a 10,000-entry file and read every value
//   overwrite 1,000 puts of one key (the box store compacts on the way)
// "Without syncing" is BoxSync::none for the box store (writes are in the
// file, not synced, when they complete), sync=false for LevelDB and
// synchronous=OFF for SQLite. A last case puts single entries durably and
// compares them with raw write + fdatasync appends of the same frames.
// Each case runs on a fresh directory, its store or database opened before
// the clock starts (except in "reopen"). The engines take turns, so that all
// meet the same disk and the same load: the writes of a case are split into
// ten rounds in which each engine does its share, and every repetition of
// "reopen" runs the three one after the other. Afterwards the ratios of the
// box store's medians to LevelDB's and SQLite's are printed (below 1: the box
// store is faster).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/loop.h"
#include "box/box_format.h"
#include "box/box_store.h"

namespace {

using namespace pennalo;
namespace fs = std::filesystem;

constexpr int kEntries = 10000;
constexpr int kOverwrites = 1000;

enum class Engine { box, leveldb, sqlite };
enum class Workload { put1, put100, reopen, overwrite };
const char* engineName(Engine e) {
  return e == Engine::box ? "box" : e == Engine::leveldb ? "leveldb" : "sqlite";
}
const char* workloadName(Workload w) {
  switch (w) {
    case Workload::put1:
      return "put/1";
    case Workload::put100:
      return "put/100";
    case Workload::reopen:
      return "reopen+read all";
    case Workload::overwrite:
      return "overwrite one key";
  }
  return "?";
}

struct Samples {
  std::vector<double> wall;
  std::vector<double> cpu;
};

// Seconds per (workload, sync, engine), one sample per repetition.
std::map<std::tuple<Workload, bool, Engine>, Samples>& results() {
  static std::map<std::tuple<Workload, bool, Engine>, Samples> r;
  return r;
}

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

std::string jsonText(int i) {
  std::string text = "{\"id\":" + std::to_string(i) + ",\"username\":\"user" + std::to_string(i) +
                     "\",\"payload\":\"";
  while (text.size() < 1010) text += static_cast<char>('a' + (i + text.size()) % 26);
  return text + "\"}";
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time and the CPU time of all threads of the process since reset():
// the box store does its file work on a thread of its own, so on a busy
// machine the wall time also measures how soon that thread gets a core.
struct Timer {
  std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
  double cpuStart = processCpuSeconds();
  void reset() {
    wallStart = std::chrono::steady_clock::now();
    cpuStart = processCpuSeconds();
  }
  std::pair<double, double> stop() const {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
            processCpuSeconds() - cpuStart};
  }
};

fs::path freshDir() {
  std::string tmpl = (fs::temp_directory_path() / "box_bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

struct DirGuard {
  fs::path path = freshDir();
  ~DirGuard() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// --- box store ---------------------------------------------------------------

void runOnLoop(std::function<async::Task<void>()> body) {
  bool done = false;
  std::exception_ptr error;
  auto wrapper = [](std::function<async::Task<void>()> b, bool* d,
                    std::exception_ptr* e) -> async::Task<void> {
    try {
      co_await b();
    } catch (...) {
      *e = std::current_exception();
    }
    *d = true;
  };
  async::startWithoutWaiting(wrapper(std::move(body), &done, &error));
  async::runUntil([&] { return done; });
  if (error) std::rethrow_exception(error);
}

async::Task<void> boxFill(box::Box<std::string> box, const std::vector<std::string>& texts,
                          int batch) {
  for (int i = 0; i < kEntries; i += batch) {
    std::vector<std::pair<box::BoxKey, std::string>> entries;
    for (int j = i; j < i + batch; ++j) entries.emplace_back(j, texts[j]);
    co_await box.putAll(std::move(entries));
  }
}

// Reopens a box of 10,000 entries and reads every value.
std::pair<double, double> boxReopen(bool sync, const std::vector<std::string>& texts) {
  DirGuard dir;
  auto io = std::make_shared<box::PosixBoxIo>();
  auto mode = sync ? box::BoxSync::durable : box::BoxSync::none;
  auto store = std::make_unique<box::BoxStore>(io, mode);
  runOnLoop([&]() -> async::Task<void> {
    co_await store->init(dir.path);
    auto box = co_await store->openBox<std::string>("bench");
    co_await boxFill(box, texts, 100);
    co_await store->closeAll();
  });
  store = std::make_unique<box::BoxStore>(io, mode);
  runOnLoop([&]() -> async::Task<void> { co_await store->init(dir.path); });
  Timer timer;
  runOnLoop([&]() -> async::Task<void> {
    auto reopened = co_await store->openBox<std::string>("bench");
    std::size_t total = 0;
    for (std::size_t i = 0; i < reopened.length(); ++i)
      total += reopened.core().valueAt(i).asString().size();
    if (reopened.length() != kEntries || total == 0) throw std::runtime_error("bad reopen");
  });
  auto measured = timer.stop();
  runOnLoop([&]() -> async::Task<void> { co_await store->closeAll(); });
  return measured;
}

// --- LevelDB -----------------------------------------------------------------

std::string levelKey(int i) {
  char key[16];
  std::snprintf(key, sizeof key, "%010d", i);
  return key;
}

std::unique_ptr<leveldb::DB> openLevel(const fs::path& dir) {
  leveldb::Options options;
  options.create_if_missing = true;
  leveldb::DB* db = nullptr;
  auto status = leveldb::DB::Open(options, dir.string(), &db);
  if (!status.ok()) throw std::runtime_error(status.ToString());
  return std::unique_ptr<leveldb::DB>(db);
}

void levelFill(leveldb::DB& db, const std::vector<std::string>& texts, int batch, bool sync) {
  leveldb::WriteOptions options;
  options.sync = sync;
  for (int i = 0; i < kEntries; i += batch) {
    leveldb::WriteBatch b;
    for (int j = i; j < i + batch; ++j) b.Put(levelKey(j), texts[j]);
    auto status = db.Write(options, &b);
    if (!status.ok()) throw std::runtime_error(status.ToString());
  }
}

std::pair<double, double> levelReopen(bool sync, const std::vector<std::string>& texts) {
  DirGuard dir;
  auto db = openLevel(dir.path / "db");
  levelFill(*db, texts, 100, sync);
  db.reset();
  Timer timer;
  db = openLevel(dir.path / "db");
  std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
  std::size_t count = 0;
  std::size_t total = 0;
  for (it->SeekToFirst(); it->Valid(); it->Next()) {
    std::string value = it->value().ToString();
    total += value.size();
    ++count;
  }
  if (count != kEntries || total == 0) throw std::runtime_error("bad reopen");
  return timer.stop();
}

// --- SQLite (WAL) ----------------------------------------------------------------

struct Sqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
  Sqlite(const fs::path& file, bool sync) {
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    exec("PRAGMA journal_mode=WAL");
    exec(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    exec("CREATE TABLE IF NOT EXISTS kv (k INTEGER PRIMARY KEY, v TEXT NOT NULL)");
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)", -1, &put, nullptr);
  }
  ~Sqlite() {
    sqlite3_finalize(put);
    sqlite3_close(db);
  }
  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "sqlite error";
      sqlite3_free(error);
      throw std::runtime_error(message);
    }
  }
  void insert(int key, const std::string& value) {
    sqlite3_bind_int(put, 1, key);
    sqlite3_bind_text(put, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    if (sqlite3_step(put) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(put);
  }
};

void sqliteFill(Sqlite& db, const std::vector<std::string>& texts, int batch) {
  for (int i = 0; i < kEntries; i += batch) {
    if (batch > 1) db.exec("BEGIN");
    for (int j = i; j < i + batch; ++j) db.insert(j, texts[j]);
    if (batch > 1) db.exec("COMMIT");
  }
}

std::pair<double, double> sqliteReopen(bool sync, const std::vector<std::string>& texts) {
  DirGuard dir;
  auto file = dir.path / "bench.db";
  auto db = std::make_unique<Sqlite>(file, sync);
  sqliteFill(*db, texts, 100);
  db.reset();
  Timer timer;
  db = std::make_unique<Sqlite>(file, sync);
  sqlite3_stmt* all = nullptr;
  sqlite3_prepare_v2(db->db, "SELECT v FROM kv ORDER BY k", -1, &all, nullptr);
  std::size_t count = 0;
  std::size_t total = 0;
  while (sqlite3_step(all) == SQLITE_ROW) {
    std::string value(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)),
                      static_cast<std::size_t>(sqlite3_column_bytes(all, 0)));
    total += value.size();
    ++count;
  }
  sqlite3_finalize(all);
  if (count != kEntries || total == 0) throw std::runtime_error("bad reopen");
  return timer.stop();
}

const std::vector<std::string>& texts();

// --- the write workloads, the engines taking turns ----------------------------

// The writes of a workload are split into rounds; in every round the box
// store, LevelDB and SQLite each do their share, one after the other, each
// on its own store opened before the clock starts. A disk whose sync times
// drift from one second to the next then slows all three alike. Who goes
// first changes from round to round, so that none always meets the disk
// work another one left behind.
constexpr int kRounds = 12;

int operations(Workload w) {
  return w == Workload::overwrite ? kOverwrites : w == Workload::put100 ? kEntries / 100 : kEntries;
}

void interleavedWrites(benchmark::State& state, Workload w, bool sync) {
  const auto& t = texts();
  for (auto _ : state) {
    DirGuard boxDir, levelDir, sqliteDir;
    box::BoxStore store(std::make_shared<box::PosixBoxIo>(),
                        sync ? box::BoxSync::durable : box::BoxSync::none);
    box::Box<std::string> b;
    runOnLoop([&]() -> async::Task<void> {
      co_await store.init(boxDir.path);
      b = co_await store.openBox<std::string>("bench");
    });
    auto level = openLevel(levelDir.path / "db");
    Sqlite sqlite(sqliteDir.path / "bench.db", sync);
    leveldb::WriteOptions levelOptions;
    levelOptions.sync = sync;

    auto boxWrites = [&](int first, int last) -> async::Task<void> {
      for (int op = first; op < last; ++op) {
        if (w == Workload::put100) {
          std::vector<std::pair<box::BoxKey, std::string>> entries;
          for (int j = op * 100; j < op * 100 + 100; ++j) entries.emplace_back(j, t[j]);
          co_await b.putAll(std::move(entries));
        } else {
          co_await b.put(w == Workload::overwrite ? 0 : op, t[op]);
        }
      }
    };
    auto levelWrites = [&](int first, int last) {
      for (int op = first; op < last; ++op) {
        leveldb::WriteBatch batch;
        if (w == Workload::put100)
          for (int j = op * 100; j < op * 100 + 100; ++j) batch.Put(levelKey(j), t[j]);
        else
          batch.Put(levelKey(w == Workload::overwrite ? 0 : op), t[op]);
        auto status = level->Write(levelOptions, &batch);
        if (!status.ok()) throw std::runtime_error(status.ToString());
      }
    };
    auto sqliteWrites = [&](int first, int last) {
      for (int op = first; op < last; ++op) {
        if (w == Workload::put100) {
          sqlite.exec("BEGIN");
          for (int j = op * 100; j < op * 100 + 100; ++j) sqlite.insert(j, t[j]);
          sqlite.exec("COMMIT");
        } else {
          sqlite.insert(w == Workload::overwrite ? 0 : op, t[op]);
        }
      }
    };

    std::map<Engine, std::pair<double, double>> spent;
    const int total = operations(w);
    for (int round = 0; round < kRounds; ++round) {
      const int first = total * round / kRounds;
      const int last = total * (round + 1) / kRounds;
      std::array<Engine, 3> order = {Engine::box, Engine::leveldb, Engine::sqlite};
      std::rotate(order.begin(), order.begin() + round % 3, order.end());
      for (Engine e : order) {
        Timer timer;
        if (e == Engine::box)
          runOnLoop([&] { return boxWrites(first, last); });
        else if (e == Engine::leveldb)
          levelWrites(first, last);
        else
          sqliteWrites(first, last);
        auto [wall, cpu] = timer.stop();
        spent[e].first += wall;
        spent[e].second += cpu;
      }
    }
    b = {};
    runOnLoop([&]() -> async::Task<void> { co_await store.closeAll(); });
    double sum = 0;
    for (auto& [e, times] : spent) {
      results()[{w, sync, e}].wall.push_back(times.first);
      results()[{w, sync, e}].cpu.push_back(times.second);
      state.counters[std::string(engineName(e)) + "_ms"] = times.first * 1e3;
      sum += times.first;
    }
    state.SetIterationTime(sum);
  }
}

// --- a durable single put against a raw append of the same frame ------------------

// Rounds of kRawPuts puts: the box store's durable single puts (each awaited),
// and the same frames appended to a plain file with write + fdatasync each.
// The two alternate within each round (who goes first alternates too), so
// both meet the same disk and load.
constexpr int kRawRounds = 12;
constexpr int kRawPuts = 100;

struct RawComparison {
  std::vector<double> box;  // seconds per round
  std::vector<double> raw;
  // Context switches (voluntary and not) of all threads, over all rounds.
  long boxSwitches = 0;
  long rawSwitches = 0;
};

long contextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}
std::optional<RawComparison>& rawComparison() {
  static std::optional<RawComparison> r;
  return r;
}

void durableVsRaw(benchmark::State& state) {
  for (auto _ : state) {
    DirGuard dir;
    box::AdapterRegistry adapters;
    std::vector<box::Bytes> frames;
    for (int i = 0; i < kRawRounds * kRawPuts; ++i) {
      box::Bytes frame;
      box::BoxValue value(texts()[i]);
      box::format::appendFrame(frame, box::BoxKey(i), &value, adapters, nullptr);
      frames.push_back(std::move(frame));
    }
    int fd = ::open((dir.path / "raw").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open the raw file");
    box::BoxStore store;
    RawComparison result;
    runOnLoop([&]() -> async::Task<void> {
      co_await store.init(dir.path);
      auto b = co_await store.openBox<std::string>("bench");
      for (int round = 0; round < kRawRounds; ++round) {
        const int first = round * kRawPuts;
        // Even rounds the box store goes first, odd rounds the raw appends.
        for (int turn = 0; turn < 2; ++turn) {
          const bool boxTurn = (turn == 0) == (round % 2 == 0);
          const long switches = contextSwitches();
          const auto start = std::chrono::steady_clock::now();
          if (boxTurn) {
            for (int i = first; i < first + kRawPuts; ++i) co_await b.put(i, texts()[i]);
          } else {
            for (int i = first; i < first + kRawPuts; ++i) {
              const auto& frame = frames[static_cast<std::size_t>(i)];
              if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()) ||
                  ::fdatasync(fd) != 0)
                throw std::runtime_error("raw append failed");
            }
          }
          const double took =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          (boxTurn ? result.box : result.raw).push_back(took);
          (boxTurn ? result.boxSwitches : result.rawSwitches) += contextSwitches() - switches;
        }
      }
      co_await store.closeAll();
    });
    ::close(fd);
    double total = 0;
    for (std::size_t i = 0; i < result.box.size(); ++i) total += result.box[i] + result.raw[i];
    state.SetIterationTime(total);
    rawComparison() = std::move(result);
  }
}

// --- registration and report --------------------------------------------------------

const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kEntries; ++i) v.push_back(jsonText(i));
    return v;
  }();
  return t;
}

void reopenCase(benchmark::State& state, bool sync, Engine e) {
  for (auto _ : state) {
    auto [wall, cpu] = e == Engine::box       ? boxReopen(sync, texts())
                       : e == Engine::leveldb ? levelReopen(sync, texts())
                                              : sqliteReopen(sync, texts());
    state.SetIterationTime(wall);
    state.counters["cpu_ms"] = cpu * 1e3;
    results()[{Workload::reopen, sync, e}].wall.push_back(wall);
    results()[{Workload::reopen, sync, e}].cpu.push_back(cpu);
  }
}

void registerAll() {
  for (bool sync : {false, true})
    for (Workload w : {Workload::put1, Workload::put100, Workload::reopen, Workload::overwrite}) {
      std::string row = std::string(workloadName(w)) + (sync ? " sync" : " nosync");
      // The machine may be shared: medians of several repetitions, fewer
      // for the slow synced cases.
      int repetitions = !sync ? 7 : w == Workload::put1 ? 1 : 3;
      if (w != Workload::reopen) {
        benchmark::RegisterBenchmark((row + "/box, leveldb, sqlite in turns").c_str(),
                                     interleavedWrites, w, sync)
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        continue;
      }
      for (int rep = 0; rep < repetitions; ++rep)
        for (Engine e : {Engine::box, Engine::leveldb, Engine::sqlite})
          benchmark::RegisterBenchmark((row + "/" + engineName(e)).c_str(), reopenCase, sync, e)
              ->Iterations(1)
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond);
    }
  benchmark::RegisterBenchmark("put/1 sync: box vs raw write+fdatasync", durableVsRaw)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void printRatios() {
  std::printf(
      "\nbox store / other engine, medians (below 1.00: the box store is faster)\n"
      "wall: elapsed time; cpu: CPU time of all threads of the process\n");
  std::printf("%-18s %-6s %9s %9s %9s %8s %8s %8s %8s\n", "workload", "sync", "box ms", "ldb ms",
              "sql ms", "wall/ldb", "wall/sql", "cpu/ldb", "cpu/sql");
  for (bool sync : {false, true})
    for (Workload w : {Workload::put1, Workload::put100, Workload::reopen, Workload::overwrite}) {
      auto& r = results();
      auto box = r.find({w, sync, Engine::box});
      auto level = r.find({w, sync, Engine::leveldb});
      auto sqlite = r.find({w, sync, Engine::sqlite});
      if (box == r.end() || level == r.end()) continue;
      // SQLite may be filtered out (--benchmark_filter): its columns are then NaN.
      bool hasSqlite = sqlite != r.end();
      double b = median(box->second.wall);
      double l = median(level->second.wall);
      double q = hasSqlite ? median(sqlite->second.wall) : NAN;
      double bc = median(box->second.cpu);
      double lc = median(level->second.cpu);
      double qc = hasSqlite ? median(sqlite->second.cpu) : NAN;
      std::printf("%-18s %-6s %9.1f %9.1f %9.1f %8.2f %8.2f %8.2f %8.2f\n", workloadName(w),
                  sync ? "sync" : "nosync", b * 1e3, l * 1e3, q * 1e3, b / l, b / q, bc / lc,
                  bc / qc);
    }
  if (auto& raw = rawComparison()) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < raw->box.size(); ++i) ratios.push_back(raw->box[i] / raw->raw[i]);
    double b = median(raw->box) / kRawPuts;
    double r = median(raw->raw) / kRawPuts;
    std::printf(
        "\ndurable single put / raw write+fdatasync of the same frame (%d rounds of %d, "
        "interleaved)\n"
        "box %.3f ms/put, raw %.3f ms/append: ratio of medians %.3f, median of round ratios "
        "%.3f\n",
        kRawRounds, kRawPuts, b * 1e3, r * 1e3, b / r, median(ratios));
    const double puts = kRawRounds * kRawPuts;
    std::printf("context switches of the process per put: box %.2f, raw %.2f\n",
                static_cast<double>(raw->boxSwitches) / puts,
                static_cast<double>(raw->rawSwitches) / puts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatios();
  return 0;
}

// Command framing: JSON text, argument errors, the window's messages, the job
// runner, the command table, and vornix-cli invoke.
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bridge/args.h"
#include "bridge/commands.h"
#include "bridge/json.h"
#include "bridge/message.h"
#include "cli_runner.h"
#include "platform/fs.h"
#include "test_util.h"

namespace vornix {
namespace {

TEST(JsonTest, CompactWithOnlyTheRequiredEscapes) {
  // The case with a NUL gives its length, 3, because a string made from the bare literal would end
  // before the NUL.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"C:\\code\\\"x\"", R"("C:\\code\\\"x\"")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
      {"\x7f/中文é", "\"\x7f/中文é\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteJson(c.in), c.out);
}

// Compares whole texts, so a key that is renamed, moved or added in one of the three records fails
// here. Progress::visited is left unset and must still be written, as 0.
TEST(JsonTest, RecordsKeepDeclaredKeyOrder) {
  Progress p;
  p.phase = "size";
  p.done = 1;
  p.total = 2;
  p.current = "/a";
  p.found = 2;
  // 2^64 - 1, the largest uint64_t: it must come out digit for digit, neither rounded through a
  // double nor turned negative.
  p.bytes_so_far = 18446744073709551615u;
  EXPECT_EQ(WriteJson(ToJson(p)), R"({"phase":"size","done":1,"total":2,"current":"/a","found":2,)"
                                  R"("bytes_so_far":18446744073709551615,"visited":0})");
  ScanReport r;
  FoundDir f;
  f.path = "/c/a";
  f.kind = "dist";
  f.project = "a";
  f.bytes = 5;
  f.artifacts = {"x.apk"};
  f.verdict = Verdict::kTracked;
  f.modified = 1765800000;
  f.project_modified = 1765900000;
  // Only the first two numbers reach the text, as "2049:1234567"; the 28 is not written.
  f.id = {2049, 1234567, 28};
  f.disk_bytes = 8192;
  f.freeable_bytes = 4096;
  r.dirs.push_back(f);
  r.total_bytes = 5;
  r.total_count = 1;
  // The verdict, the two times and the identity follow the record's first
  // five keys, and the space on the disk comes last.
  EXPECT_EQ(
      WriteJson(ToJson(r)),
      R"({"dirs":[{"path":"/c/a","kind":"dist","project":"a","bytes":5,"artifacts":["x.apk"],)"
      R"("verdict":"tracked","modified":1765800000,"project_modified":1765900000,)"
      R"("id":"2049:1234567","disk_bytes":8192,"freeable_bytes":4096}],)"
      R"("total_bytes":5,"total_count":1})");
  DeleteReport d;
  d.freed_bytes = 3;
  d.ok = 1;
  // The last value, 16, has no key in the expected text, and the kind is written as the word
  // "busy".
  d.failed.push_back({"/x", "boom", ErrorKind::kBusy, 16});
  d.freed_disk_bytes = 4096;
  d.trashed_disk_bytes = 12288;
  EXPECT_EQ(WriteJson(ToJson(d)),
            R"({"freed_bytes":3,"ok":1,"failed":[{"path":"/x","error":"boom","kind":"busy"}],)"
            R"("freed_disk_bytes":4096,"trashed_disk_bytes":12288})");
}

// An error names the argument and the command and, for a wrong type, the value found and the type
// wanted. In a list the element is described, not the list: ["a",1.5] fails on 1.5. A key the
// command does not know is no error.
TEST(ArgsTest, DecodingErrorsNameKeyAndCommand) {
  const struct {
    const char* args;
    const char* error;  // nullptr: decodes
  } cases[] = {
      {R"({"root":"/x","targets":[]})", nullptr},
      {R"({"root":"/x","targets":[],"extra":1})", nullptr},
      {R"({"targets":[]})",
       "invalid args `root` for command `scan`: command scan missing required key root"},
      {R"({"root":"/x"})",
       "invalid args `targets` for command `scan`: command scan missing required key targets"},
      {R"({"root":5,"targets":[]})",
       "invalid args `root` for command `scan`: invalid type: integer `5`, expected a string"},
      {R"({"root":null})",
       "invalid args `root` for command `scan`: invalid type: null, expected a string"},
      {R"({"root":"/x","targets":"dist"})",
       "invalid args `targets` for command `scan`: invalid type: string \"dist\", expected a "
       "sequence"},
      {R"({"root":"/x","targets":["a",1.5]})",
       "invalid args `targets` for command `scan`: invalid type: floating point `1.5`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    const Json args = Json::parse(c.args);
    ArgReader reader(args, "scan");
    std::string root;
    std::vector<std::string> targets;
    Status st = reader.String("root", &root);
    // Read only if root was, so {"root":null}, which lacks targets as well, reports root alone.
    if (st.ok()) st = reader.StringList("targets", &targets);
    if (c.error) {
      EXPECT_EQ(st.message(), c.error) << c.args;
    } else {
      EXPECT_TRUE(st.ok()) << c.args << ": " << st.message();
    }
  }
  // Text is not converted to a boolean: "yes" is refused rather than taken as true, here for the
  // flag that makes a deletion permanent.
  const Json args = Json::parse(R"({"paths":[],"permanent":"yes"})");
  bool permanent;
  EXPECT_EQ(ArgReader(args, "delete_dirs").Bool("permanent", &permanent).message(),
            "invalid args `permanent` for command `delete_dirs`: invalid type: string \"yes\", "
            "expected a boolean");
}

// One BridgeMessage serves every decode, so the later checks also show that what a message leaves
// out is reset and not carried over from the message before.
TEST(BridgeMessageTest, WellFormedMessagesDecode) {
  BridgeMessage m;
  ASSERT_TRUE(
      DecodeBridgeMessage(R"({"op":"invoke","command":"scan","args":{"root":"/x"}})", &m).ok());
  EXPECT_EQ(m.op, BridgeMessage::Op::kInvoke);
  EXPECT_EQ(m.command, "scan");
  EXPECT_EQ(m.args, Json::parse(R"({"root":"/x"})"));
  // Left-out args are an empty object; unknown keys are ignored.
  ASSERT_TRUE(DecodeBridgeMessage(R"({"op":"invoke","command":"nope","x":1})", &m).ok());
  // Decoding does not look the name up: "nope" passes here and is refused only by
  // Commands::Invoke.
  EXPECT_EQ(m.command, "nope");
  EXPECT_EQ(m.args, Json::object());
  // A NUL inside a string is escaped in the text and decodes whole.
  ASSERT_TRUE(
      DecodeBridgeMessage(R"({"op":"invoke","command":"scan","args":{"root":"a\u0000b"}})", &m)
          .ok());
  // The length 3 keeps the NUL in the expected value; a bare literal would compare as just "a".
  EXPECT_EQ(m.args["root"], std::string("a\0b", 3));

  ASSERT_TRUE(
      DecodeBridgeMessage(
          R"({"op":"dialog","options":{"title":"选","directory":true,"multiple":true}})", &m)
          .ok());
  EXPECT_EQ(m.op, BridgeMessage::Op::kDialog);
  EXPECT_EQ(m.title, "选");
  EXPECT_TRUE(m.directory);
  EXPECT_TRUE(m.multiple);
  ASSERT_TRUE(DecodeBridgeMessage(R"({"op":"dialog"})", &m).ok());
  // The decode before this one set a title and both flags, so these values prove a reset to the
  // defaults.
  EXPECT_EQ(m.title, "");
  EXPECT_FALSE(m.directory);
  EXPECT_FALSE(m.multiple);
}

// The reasons follow an order: the text must be JSON, then an object, then have a known op, and
// only then are the fields of that op looked at. So {"op":"delete","command":"scan"} is reported
// for its op although its command is fine.
TEST(BridgeMessageTest, MalformedMessagesFailWithAText) {
  using namespace std::string_literals;
  // Well-formed JSON, 100,000 arrays deep. It must be answered like any other array, so a decoder
  // that used up its stack on the nesting would fail here.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The texts are std::string, some written with the s suffix, so that bytes after an embedded NUL
  // reach the decoder as well.
  const struct {
    std::string text;
    std::string error;  // after "malformed bridge message: "
  } cases[] = {
      {"", "not JSON text"},
      {"{", "not JSON text"},
      {"{\"op\":\"invoke\"} trailing", "not JSON text"},
      {"{\"op\":\"invoke\",\"command\":\"\xff\"}", "not JSON text"},  // not UTF-8
      // The reader would stop at the NUL and take the object before it.
      {"{\"op\":\"dialog\"}\0{"s, "not JSON text"},
      {"{\"op\":\"dia\0log\"}"s, "not JSON text"},
      {"[\"invoke\"]", "not a JSON object"},
      {"\"invoke\"", "not a JSON object"},
      {"null", "not a JSON object"},
      {"5", "not a JSON object"},
      {deep, "not a JSON object"},
      {"{}", "`op` must be a string"},
      {R"({"op":5})", "`op` must be a string"},
      {R"({"op":null,"command":"scan"})", "`op` must be a string"},
      {R"({"op":["invoke"]})", "`op` must be a string"},
      {R"({"op":"delete","command":"scan"})", R"(unknown op "delete")"},
      {R"({"op":"INVOKE","command":"scan"})", R"(unknown op "INVOKE")"},
      {R"({"op":"invoke"})", "`command` must be a string"},
      {R"({"op":"invoke","command":5})", "`command` must be a string"},
      {R"({"op":"invoke","command":{"name":"scan"}})", "`command` must be a string"},
      {R"({"op":"invoke","command":"scan","args":"x"})", "`args` must be an object"},
      {R"({"op":"invoke","command":"scan","args":null})", "`args` must be an object"},
      {R"({"op":"invoke","command":"scan","args":[{"root":"/"}]})", "`args` must be an object"},
      {R"({"op":"dialog","options":"x"})", "`options` must be an object"},
      {R"({"op":"dialog","options":{"title":5}})", "`options.title` must be a string"},
      {R"({"op":"dialog","options":{"directory":"yes"}})", "`options.directory` must be a boolean"},
      {R"({"op":"dialog","options":{"multiple":1}})", "`options.multiple` must be a boolean"},
  };
  for (const auto& c : cases) {
    BridgeMessage m;
    // A marker that a failed decode must leave in place, even in a case such as a good command
    // followed by "args":null, where the error lies behind a field that is valid by itself.
    m.command = "untouched";
    const Status st = DecodeBridgeMessage(c.text, &m);
    // A failure prints only the first 60 bytes, since the deep case is 200,000 long.
    EXPECT_EQ(st.message(), "malformed bridge message: " + c.error) << c.text.substr(0, 60);
    EXPECT_EQ(m.command, "untouched") << c.text.substr(0, 60);  // nothing half-decoded
  }
}

// A key given twice leaves which value was meant unknown ("permanent" false,
// then true): refused before any command runs, wherever it sits in the
// arguments; in the message or its options the message is malformed. Equal
// keys in different objects are no repeat.
TEST(BridgeMessageTest, RepeatedKeysAreRefused) {
  // A repeat inside the arguments gives the text of a bad argument, and one in the message itself
  // makes it malformed. For {"x":{"y":{"z":1,"z":1}}} the argument named is x and the key is z,
  // and the two values being equal does not excuse it.
  const struct {
    std::string text;
    std::string error;  // empty: decodes
  } cases[] = {
      {R"({"op":"invoke","command":"delete_dirs","args":{"paths":["/p"],"permanent":false,"permanent":true}})",
       "invalid args `permanent` for command `delete_dirs`: duplicate key permanent"},
      {R"({"op":"invoke","command":"scan","args":{"root":"/a","targets":[],"root":"/b"}})",
       "invalid args `root` for command `scan`: duplicate key root"},
      // Inside an argument's value: named by the argument.
      {R"({"op":"invoke","command":"delete_dirs","args":{"paths":[{"p":1,"p":2}],"permanent":true}})",
       "invalid args `paths` for command `delete_dirs`: duplicate key p"},
      {R"({"op":"invoke","command":"cancel","args":{"x":{"y":{"z":1,"z":1}}}})",
       "invalid args `x` for command `cancel`: duplicate key z"},
      {R"({"op":"invoke","op":"dialog","command":"scan"})",
       R"(malformed bridge message: duplicate key "op")"},
      {R"({"op":"invoke","command":"scan","args":{},"args":{"root":"/"}})",
       R"(malformed bridge message: duplicate key "args")"},
      {R"({"op":"dialog","options":{"directory":false,"directory":true}})",
       R"(malformed bridge message: duplicate key "options.directory")"},
      // Not repeats: the same key in sibling and nested objects, and in an
      // ignored key's value.
      {R"({"op":"invoke","command":"scan","args":{"root":"/r","targets":[],"a":{"root":1},"b":[{"root":2},{"root":3}]}})",
       ""},
      {R"({"op":"invoke","command":"scan","args":{},"extra":{"k":1,"k":2}})", ""},
  };
  for (const auto& c : cases) {
    BridgeMessage m;
    const Status st = DecodeBridgeMessage(c.text, &m);
    EXPECT_EQ(st.message(), c.error) << c.text;
    // An empty expected text stands for success, so the message and the status have to agree.
    EXPECT_EQ(st.ok(), c.error.empty()) << c.text;
  }
}

// A job that throws is still answered, with a failed reply. All three jobs go to the same runner,
// so it also has to keep working after the first throw.
TEST(JobRunnerTest, AnExceptionBecomesThePanicText) {
  JobRunner runner;
  // Makes a blocking call of the callback interface: the done callback fills a promise and get()
  // waits for it, so one answer is in before the next job is submitted.
  auto run = [&](JobRunner::Job job) {
    std::promise<Reply> p;
    runner.Submit(std::move(job), [&](Reply r) { p.set_value(std::move(r)); });
    return p.get_future().get();
  };
  const Reply ok = run([](const JobContext&) { return Reply::Result("1"); });
  EXPECT_TRUE(ok.ok);
  // The exception's text is quoted with escapes, so its quotes arrive as \" and its newline as \n,
  // and the reply stays on one line.
  const Reply msg =
      run([](const JobContext&) -> Reply { throw std::runtime_error("bad \"thing\"\n"); });
  EXPECT_FALSE(msg.ok);
  EXPECT_TRUE(msg.text.starts_with("task ")) << msg.text;
  EXPECT_TRUE(msg.text.ends_with(R"( panicked with message "bad \"thing\"\n")")) << msg.text;
  // An int carries no what() text, so the reply ends at "panicked".
  const Reply bare = run([](const JobContext&) -> Reply { throw 42; });
  EXPECT_TRUE(bare.text.ends_with(" panicked")) << bare.text;
  EXPECT_NE(msg.text, bare.text);  // jobs are numbered
}

// A job that runs until it is told to stop.
Reply UntilStopped(const JobContext& ctx) {
  while (!ctx.stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Stopping is cooperative: the loop polls the token about every millisecond, and the reply then
  // carries the job's own id.
  return JobRunner::Cancelled(ctx.id);
}

// Two workers, both held by jobs that end only when told to, leave a third job waiting in the
// queue. With that set up, the test stops a queued job, a running one and an unknown id, then
// shuts down and submits once more.
TEST(JobRunnerTest, JobsStopOneByOneOrAllAtShutdown) {
  JobRunner runner(/*max_workers=*/2);
  std::mutex mu;
  std::map<uint64_t, Reply> replies;
  std::condition_variable cv;
  // Takes the address of the id, because the callback is made before Submit has returned the
  // value. Reading it on reply works since a, b and c are answered only after a Stop or Shutdown,
  // by which time their ids are assigned.
  auto done_for = [&](uint64_t* id) {
    return [&, id](Reply r) {
      std::lock_guard lock(mu);
      replies[*id] = std::move(r);
      cv.notify_all();
    };
  };
  uint64_t a = 0, b = 0, c = 0, d = 0;
  a = runner.Submit(UntilStopped, done_for(&a));
  b = runner.Submit(UntilStopped, done_for(&b));
  // Both workers are busy: c waits in the queue and is answered when stopped.
  c = runner.Submit([](const JobContext&) { return Reply::Result("never"); }, done_for(&c));
  // c is stopped before a, while no worker is free. The other way round, a's worker could pick c
  // up and answer "never".
  EXPECT_TRUE(runner.Stop(c));
  EXPECT_TRUE(runner.Stop(a));
  {
    std::unique_lock lock(mu);
    // Waits for a alone, so the next check relies on c, stopped earlier, having been answered by
    // then.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return replies.count(a); }));
    EXPECT_EQ(replies[c].text, "task " + std::to_string(c) + " was cancelled");
    EXPECT_EQ(replies[a].text, "task " + std::to_string(a) + " was cancelled");
    // count() is used because replies[b] would insert an empty reply.
    EXPECT_EQ(replies.count(b), 0u);  // the others run on
  }
  // An id the runner does not know is answered with false.
  EXPECT_FALSE(runner.Stop(12345));
  runner.Shutdown();  // stops b and waits for its reply
  // Read without the lock, since Shutdown has waited for the last reply. at() throws if b was
  // never answered, where [] would make up an empty reply.
  EXPECT_EQ(replies.at(b).text, "task " + std::to_string(b) + " was cancelled");
  Reply late;  // answered before Submit returns
  // After a shutdown a job is not run but answered as cancelled. The callback keeps only the
  // reply, as d gets its value after the callback has run.
  d = runner.Submit([](const JobContext&) { return Reply::Result("late"); },
                    [&](Reply r) { late = std::move(r); });
  EXPECT_EQ(late.text, "task " + std::to_string(d) + " was cancelled");
}

// The outcome of one command: the reply, the events recorded, and whether none of them came after
// the reply.
struct Call {
  Reply reply;
  std::vector<testing::Event> events;
  bool events_before_answer = true;
};

// Runs one command on a runner of its own and blocks until it is answered. The event count at the
// answer is compared with the count read afterwards: 102 and 102 means all events came first,
// while 101 and 102 would mean one came late.
Call InvokeAndWait(std::string_view name, const Json& args) {
  JobRunner runner;
  Commands commands(&runner);
  auto sink = std::make_shared<testing::RecordingSink>();
  std::promise<Reply> p;
  size_t events_at_answer = 0;
  commands.Invoke(name, args, sink, [&](Reply r) {
    // Taken before the promise is set, because from then on the waiting thread goes on to read it.
    events_at_answer = sink->events().size();
    p.set_value(std::move(r));
  });
  Call c;
  c.reply = p.get_future().get();
  c.events = sink->events();
  c.events_before_answer = events_at_answer == c.events.size();
  return c;
}

// Unknown commands and bad arguments come back through the same callback as results do, as failed
// replies.
TEST(CommandsTest, TableAnswersAndRejects) {
  const Call targets = InvokeAndWait("default_targets", Json::object());
  EXPECT_TRUE(targets.reply.ok);
  // Only the start of the list is compared here; CliInvokeTest checks its last two names.
  EXPECT_TRUE(targets.reply.text.starts_with(R"(["node_modules","target","__pycache__",)"));
  const Call unknown = InvokeAndWait("nope", Json::object());
  EXPECT_FALSE(unknown.reply.ok);
  EXPECT_EQ(unknown.reply.text, "Command nope not found");
  const Call bad = InvokeAndWait("delete_dirs", Json::parse(R"({"paths":"/x","permanent":true})"));
  EXPECT_EQ(bad.reply.text,
            "invalid args `paths` for command `delete_dirs`: invalid type: string \"/x\", expected "
            "a sequence");
}

TEST(CommandsTest, ScanAnswersAfterAllItsEvents) {
  testing::TempTree t;
  // Makes p0/dist to p99/dist with one file each. The request's empty target list still finds
  // every dist.
  for (int i = 0; i < 100; ++i) t.File("p" + std::to_string(i) + "/dist/f", 1);
  const Call c = InvokeAndWait("scan", Json{{"root", t.root()}, {"targets", Json::array()}});
  ASSERT_TRUE(c.reply.ok) << c.reply.text;
  const Json report = Json::parse(c.reply.text);
  EXPECT_EQ(report["total_count"], 100);
  EXPECT_TRUE(c.events_before_answer);
  size_t discover = 0, size = 0;
  // Whatever is not "discover" is counted as size, so an event of an unexpected phase would push
  // that count past 100.
  for (const auto& e : c.events) (e.progress.phase == "discover" ? discover : size)++;
  // The four folders after the 96th bring no event of their own.
  EXPECT_EQ(discover, 2u);  // 100 non-target folders entered: at 48 and 96
  EXPECT_EQ(size, 100u);
  // Discover events come first, in walk order.
  EXPECT_EQ(c.events[0].progress.visited, 48u);
  EXPECT_EQ(c.events[1].progress.visited, 96u);
}

// `cancel` stops what was asked for before it, and nothing after it.
TEST(CommandsTest, CancelStopsEarlierScansAndCleans) {
  testing::TempTree t;
  // 40 × 50 = 2000 innermost folders give the scan some work. If it ended before the cancel
  // arrived, its reply would be a report and the check for the cancelled text would fail.
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 50; ++j) t.Dir("tree/p" + std::to_string(i) + "/src/m" + std::to_string(j));
  }
  // The folders to clean lie outside the tree being scanned, so the two jobs do not disturb each
  // other.
  for (const char* p : {"c/a/dist/f", "c/b/dist/f", "c/c/dist/f"}) t.File(p, 10);
  JobRunner runner;
  Commands commands(&runner);
  auto sink = std::make_shared<testing::RecordingSink>();
  // Returns at once with a future, unlike InvokeAndWait, so that several commands can be under way
  // on one runner. The callback shares ownership of the promise, which therefore outlives this
  // lambda.
  const auto invoke = [&](std::string_view name, const Json& args) {
    auto p = std::make_shared<std::promise<Reply>>();
    commands.Invoke(name, args, sink, [p](Reply r) { p->set_value(std::move(r)); });
    return p->get_future();
  };
  // Nothing running: harmless.
  Reply r = invoke("cancel", Json::object()).get();
  EXPECT_TRUE(r.ok);
  // cancel has no result to give, so its text is JSON's null, whether or not there was something
  // to stop.
  EXPECT_EQ(r.text, "null");

  // Neither future is waited for before the cancel; a get() on one of them here would let that job
  // finish first.
  auto scan = invoke("scan", Json{{"root", t.Path("tree")}, {"targets", Json::array()}});
  auto clean = invoke("delete_dirs",
                      Json{{"paths", {t.Path("c/a/dist"), t.Path("c/b/dist"), t.Path("c/c/dist")}},
                           {"permanent", true}});
  EXPECT_EQ(invoke("cancel", Json::object()).get().text, "null");
  r = scan.get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, kCancelledText);
  // The clean answers its report: at most the path in hand went, the rest stay.
  r = clean.get();
  ASSERT_TRUE(r.ok) << r.text;
  const Json report = Json::parse(r.text);
  EXPECT_TRUE(report["failed"].empty());
  // 0 if the cancel came before the first path was removed, 1 if that removal was completed. Paths
  // are taken in the order given, so c/a/dist is the only one that may be gone.
  const int done = report["ok"].get<int>();
  EXPECT_LE(done, 1);
  EXPECT_EQ(platform::Exists(t.Path("c/b/dist")), true);
  EXPECT_EQ(platform::Exists(t.Path("c/a/dist")), done == 0);

  // What is asked for after a cancel runs to its end.
  r = invoke("scan", Json{{"root", t.Path("c")}, {"targets", Json::array()}}).get();
  ASSERT_TRUE(r.ok) << r.text;
  // All 3 folders are found if the clean removed none, and 2 if it removed one.
  EXPECT_EQ(Json::parse(r.text)["total_count"], 3 - done);
}

// A mount point whose file system never answers, and a folder holding one:
// delete_dirs (both ways) and reveal refuse them at once, naming the mount
// point, without asking it anything.
TEST(CommandsTest, DeadMountPointsAreRefusedWithoutWaiting) {
  testing::TempTree t;
  t.Dir("p/node_modules");
  t.File("q/node_modules/keep", 3);
  t.Dir("q/node_modules/dead");
  // nm is itself a mount point, while holder is an ordinary folder with one inside. The errors
  // therefore name nm and holder + "/dead", the mount point in both cases and not the path asked
  // for.
  const std::string nm = t.Path("p/node_modules"), holder = t.Path("q/node_modules");
  // The body reports through stderr and its return value; the test's own checks are made on rc
  // afterwards.
  const int rc = testing::WithDeadFuse(
      {nm, holder + "/dead"},
      [&] {
        JobRunner runner;
        Commands commands(&runner);
        const auto call = [&](std::string_view name, const Json& args) {
          auto p = std::make_shared<std::promise<Reply>>();
          commands.Invoke(name, args, std::make_shared<NullSink>(),
                          [p](Reply r) { p->set_value(std::move(r)); });
          return p->get_future().get();  // the child's time limit guards the wait
        };
        const auto at = [](const std::string& point) {
          return "A file system is mounted at " + point + "; it is left untouched";
        };
        int bad = 0;
        for (const bool permanent : {false, true}) {
          const Reply r =
              call("delete_dirs", Json{{"paths", {nm, holder}}, {"permanent", permanent}});
          // A failed reply's text need not be JSON. Parsed without exceptions it gives a discarded
          // value, and the test of r.ok comes first below so that such a value is not indexed.
          // Likewise the size of failed is checked before its two elements are read.
          const Json report = Json::parse(r.text, nullptr, false);
          if (!r.ok || report["ok"] != 0 || report["failed"].size() != 2 ||
              report["failed"][0]["error"] != at(nm) ||
              report["failed"][1]["error"] != at(holder + "/dead")) {
            fprintf(stderr, "delete_dirs: %s\n", r.text.c_str());
            ++bad;
          }
        }
        // reveal answers a refusal with a failed reply, whereas delete_dirs succeeds and lists the
        // refused paths in its report.
        const Reply r = call("reveal", Json{{"path", nm}});
        if (r.ok || r.text != at(nm)) {
          fprintf(stderr, "reveal: %s\n", r.text.c_str());
          ++bad;
        }
        // keep lies beside the mount point in the refused folder, so its survival shows that
        // nothing was removed before the refusal, in the permanent round included.
        return bad == 0 && platform::Exists(holder + "/keep") ? 0 : 1;
      },
      std::chrono::seconds(60));
  // Has to come before the comparison with 0, or a system where the mounts cannot be made would
  // fail the test instead of skipping it.
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0) << (rc == testing::kTimedOut ? "a command hung" : "");
}

// A scan stuck in the kernel on a file system that never answers: `cancel`
// still gets its "cancelled" answer within a second, and the runner closes.
TEST(CommandsTest, CancelAnswersAtOnceWhileAScanIsStuckInTheKernel) {
  testing::TempTree t;
  t.Dir("dead");
  // The codes tell the steps apart: 1 when the scan answered before the cancel, 2 when no answer
  // came within a second of it, 3 when the answer was the wrong one.
  const int rc = testing::WithDeadFuse(
      {t.Path("dead")},
      [&] {
        JobRunner runner;
        Commands commands(&runner);
        auto sink = std::make_shared<testing::RecordingSink>();
        auto p = std::make_shared<std::promise<Reply>>();
        commands.Invoke("scan", Json{{"root", t.Path("dead")}, {"targets", Json::array()}}, sink,
                        [p](Reply r) { p->set_value(std::move(r)); });
        std::future<Reply> scan = p->get_future();
        // Still unanswered after 300 ms, the scan is taken to be stuck; had it answered already,
        // the cancel would have nothing to show.
        if (scan.wait_for(std::chrono::milliseconds(300)) != std::future_status::timeout) return 1;
        commands.Invoke("cancel", Json::object(), sink, [](Reply) {});
        if (scan.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return 2;
        const Reply r = scan.get();
        // Returning destroys commands and then runner. A runner that waited there for the stuck
        // scan would run into the 20 second limit, which is reported as kTimedOut.
        return !r.ok && r.text == kCancelledText ? 0 : 3;
      },
      std::chrono::seconds(20));
  if (rc == testing::kNoMounts) GTEST_SKIP() << testing::kNoMountsReason;
  EXPECT_EQ(rc, 0) << (rc == testing::kTimedOut ? "the runner could not close" : "");
}

// The exit status is 0 for a result, 1 when the command fails and 2 when the command line cannot
// be used. A bad value inside a JSON object is the command's error, 1, but arguments that are no
// object at all are a usage error, 2.
TEST(CliInvokeTest, ResultsErrorsAndUsage) {
  testing::TempTree t;
  t.File("a/dist/x.apk", 4);
  // The quote in this name has to survive the command line, the JSON and the error text: it goes
  // in escaped and comes out plain.
  t.Dir("quote\"d");
  using namespace std::string_literals;
  const struct {
    std::string args;
    int status;
    std::string out_suffix;  // last line of stdout
    std::string err;
  } cases[] = {
      {"invoke default_targets", 0,
       R"(,"coverage",".angular"])"
       "\n",
       ""},
      {"invoke nope", 1, "", "Command nope not found\n"},
      {"invoke scan '{\"root\":\"" + t.Path("quote\\\"d") + "/x\",\"targets\":[]}'", 1, "",
       "目录不存在: " + t.Path("quote\"d") + "/x\n"},
      // An error text crosses whole, NUL and all.
      {"invoke scan '{\"root\":\"/no/such\\u0000x\",\"targets\":[]}'", 1, "",
       "目录不存在: /no/such\0x\n"s},
      {"invoke scan '{\"root\":1}'", 1, "",
       "invalid args `root` for command `scan`: invalid type: integer `1`, expected a string\n"},
      {"invoke scan '[1]'", 2, "", "vornix-cli: ARGS_JSON must be a JSON object\n"},
      {"invoke scan '{'", 2, "", "vornix-cli: ARGS_JSON must be a JSON object\n"},
      {"invoke default_targets --bogus", 2, "", "vornix-cli: unknown option --bogus\n"},
  };
  for (const auto& c : cases) {
    const testing::CliResult r = testing::RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    // An empty suffix matches any output, so the failing cases say nothing about stdout.
    EXPECT_TRUE(r.out.ends_with(c.out_suffix)) << c.args << "\n" << r.out;
    if (c.status == 2) {  // a usage error: the message, then the usage
      EXPECT_TRUE(r.err.starts_with(c.err + "usage:")) << c.args << "\n" << r.err;
    } else {
      EXPECT_EQ(r.err, c.err) << c.args;
    }
  }
}

TEST(CliInvokeTest, EventsAreLinesBeforeTheResult) {
  testing::TempTree t;
  t.File("a/dist/x.apk", 4);
  t.File("b/target/y", 6);
  const testing::CliResult r =
      testing::RunCli("invoke scan '{\"root\":\"" + t.root() + "\",\"targets\":[]}' --events");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  // Collects only lines that end in a newline: "a\nb" would give just "a". A result printed
  // without its newline is thus missing from the count below.
  for (size_t pos = 0, nl; (nl = r.out.find('\n', pos)) != std::string::npos; pos = nl + 1) {
    lines.push_back(r.out.substr(pos, nl - pos));
  }
  // One size event for each of the two target folders, then the result. So few folders are entered
  // that no discover event is due.
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    const Json e = Json::parse(lines[i]);
    EXPECT_EQ(e["event"], "scan-progress");
    EXPECT_EQ(e["payload"]["phase"], "size");
    // The parsed checks cannot see the order of the keys, so the raw text is compared too.
    EXPECT_TRUE(lines[i].starts_with(R"({"event":"scan-progress","payload":{"phase":)"));
  }
  // The 4 and 6 bytes of the two files.
  EXPECT_EQ(Json::parse(lines[2])["total_bytes"], 10);
}

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

// Most cases name the real dist folder beside the bad part, as in a list holding it and then 7. A
// command that acted on the good part before reading the rest would remove it and fail the check
// on dist/f.
TEST(CliInvokeTest, BadDeleteArgumentsTouchNothing) {
  testing::TempTree t;
  t.File("dist/f", 1);
  const std::string dir = t.Path("dist");
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {R"({"paths":[")" + dir + R"("],"permanent":"yes"})",
       "invalid args `permanent` for command `delete_dirs`: invalid type: string \"yes\", expected "
       "a "
       "boolean\n"},
      {R"({"paths":")" + dir + R"(","permanent":true})",
       "invalid args `paths` for command `delete_dirs`: invalid type: string \"" + dir +
           "\", expected a sequence\n"},
      {R"({"paths":[")" + dir + R"(",7],"permanent":true})",
       "invalid args `paths` for command `delete_dirs`: invalid type: integer `7`, expected a "
       "string\n"},
      {R"({"paths":[")" + dir + R"("]})",
       "invalid args `permanent` for command `delete_dirs`: command delete_dirs missing required "
       "key "
       "permanent\n"},
      // Which was meant is unknown: neither is taken.
      {R"({"paths":[")" + dir + R"("],"permanent":false,"permanent":true})",
       "invalid args `permanent` for command `delete_dirs`: duplicate key permanent\n"},
      {R"({"paths":["/nowhere"],"permanent":true,"paths":[")" + dir + R"("]})",
       "invalid args `paths` for command `delete_dirs`: duplicate key paths\n"},
  };
  for (const auto& c : cases) {
    const testing::CliResult r = testing::RunCli("invoke delete_dirs '" + c.args + "' --events");
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");  // no event: nothing was processed
    EXPECT_TRUE(platform::Exists(t.Path("dist/f")));
  }
  // Measured now, as the folder is gone once the command has run.
  const std::string disk = std::to_string(testing::DiskUsage(dir));
  // The same folder with correct arguments is removed, which shows that the refusals above came
  // from the arguments alone.
  const testing::CliResult ok = testing::RunCli("invoke delete_dirs '{\"paths\":[\"" + dir +
                                                "\"],\"permanent\":true}' --events");
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The leading newline ties the match to the start of a line after the events, and the match ends
  // at the opening quote of history_id, whose value is left open.
  EXPECT_NE(ok.out.find("\n{\"freed_bytes\":1,\"ok\":1,\"failed\":[],\"freed_disk_bytes\":" + disk +
                        ",\"trashed_disk_bytes\":0,\"history_id\":\""),
            std::string::npos)
      << ok.out;
  EXPECT_FALSE(platform::Exists(dir));
}

}  // namespace
}  // namespace vornix

namespace vornix {
namespace {

// Whoever takes the answers may misbehave: the runner serves on, a job that
// waits for a free worker gets one at once, and a Shutdown asked for from a
// done callback neither deadlocks nor ends the process.
TEST(JobRunnerTest, SurvivesItsCallersAndStartsWorkersForWaitingJobs) {
  // With room for four workers, the limit is not what could keep the quick job waiting.
  JobRunner runner(/*max_workers=*/4);
  std::promise<void> thrown;
  runner.Submit([](const JobContext&) { return Reply::Result("1"); },
                [&](Reply) {
                  // Set before the throw, so the test can go on while the runner still has the
                  // exception to deal with.
                  thrown.set_value();
                  throw std::runtime_error("the caller failed");
                });
  thrown.get_future().wait();
  // A slow job, then a quick one: the quick one must not wait behind it.
  std::promise<void> release;
  // The slow job waits on its own copy of this future, so it lasts exactly until release is set.
  std::shared_future<void> released = release.get_future().share();
  std::promise<Reply> quick;
  runner.Submit(
      [released](const JobContext&) {
        released.wait();
        return Reply::Result("slow");
      },
      [](Reply) {});
  runner.Submit([](const JobContext&) { return Reply::Result("quick"); },
                [&](Reply r) { quick.set_value(std::move(r)); });
  auto answer = quick.get_future();
  // The slow job is still held here, so an answer in time can only come from another worker.
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // Must follow the wait above: released earlier, the slow job could end and its worker take the
  // quick one, and the test would show nothing.
  release.set_value();
  EXPECT_EQ(answer.get().text, "quick");
  std::promise<void> asked;
  runner.Submit([](const JobContext&) { return Reply::Result("1"); },
                [&](Reply) {
                  // asked is set only after this call returns, so a Shutdown that blocked here
                  // would leave the test waiting below. A thread cannot join itself, so the
                  // joining is left to the call made from outside.
                  runner.Shutdown();
                  asked.set_value();
                });
  asked.get_future().wait();
  runner.Shutdown();  // from here it joins
}

}  // namespace
}  // namespace vornix

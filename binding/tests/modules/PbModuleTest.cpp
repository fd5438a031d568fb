/*
 * Compares the pb Lua module with libprotobuf, using the generated qv.test classes as the
 * reference. FullItem builds a message in C++, and the encode test describes the same message as a
 * Lua table, so a field changed in one has to be changed in the other and in the decode
 * assertions. The fixture loads the descriptor set before each test, since scripts name message
 * types by string. Most checks are Lua asserts, which Run turns into test failures.
 */
#include <gtest/gtest.h>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <fstream>
#include <iterator>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "binding/NativeModules.h"
#include "pb_test.pb.h"

namespace binding {
namespace {

// Map entries in key order, as pb.encode writes them.
std::string Deterministic(const google::protobuf::Message& message) {
    std::string out;
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    // Has to be set before serializing; without it the order of map entries is unspecified, and a
    // byte comparison could fail for equal messages.
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
    // The coded stream takes buffer space from the string in advance. Trim gives back the unused
    // part, so that out ends at the last byte written when it is returned.
    coded.Trim();
    return out;
}

qv::test::Item FullItem() {
    qv::test::Item item;
    item.set_id(7);
    item.set_name("sword");
    item.add_tags(1);
    item.add_tags(2);
    item.add_tags(3);
    item.set_kind(qv::test::KIND_SHIELD);
    item.mutable_inner()->set_note("n");
    item.mutable_inner()->add_children()->set_note("c");
    (*item.mutable_counts())["a"] = 1;
    (*item.mutable_counts())["b"] = 2;
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    item.set_blob(std::string("\0\xff", 2));
    item.set_ratio(0.25);
    // Needs more than 32 bits, so a value cut to an int on the way would show.
    item.set_big(-(int64_t{1} << 40));
    item.set_flag(true);
    // Lua integers are signed 64-bit, so scripts see this value as -1.
    item.set_huge(UINT64_MAX);
    item.set_scale(1.5f);
    item.set_delta(-3);
    // Set explicitly to zero: it must be written and read back as 0, whereas a message without it
    // reads as nil.
    item.set_maybe(0);
    item.set_word("w");
    item.add_parts()->set_note("p1");
    item.add_parts()->set_note("p2");
    return item;
}

class PbModuleTest : public testing::Test {
  protected:
    void SetUp() override {
        env.RegisterModule("pb", luaopen_pb);
        env.DoString("pb = require('pb')");
        std::ifstream file(QV_PB_TEST_DESCRIPTOR_SET, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string set((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A file that cannot be opened only yields an empty string, so it is caught here; a fatal
        // failure in SetUp also keeps the test body from running.
        ASSERT_FALSE(set.empty());
        ASSERT_TRUE(env.Global().GetTable("pb").GetFunction("load").Call<bool>(set));
    }
    // Reports a Lua error as a test failure with its traceback. The chunks keep their line breaks
    // so that the reported line leads to the assert that failed.
    void Run(const std::string& chunk) {
        try {
            env.DoString(chunk, "case");
        } catch (const LuaException& e) {
            ADD_FAILURE() << e.what();
        }
    }
    LuaEnv env;
};

TEST_F(PbModuleTest, EncodeMatchesLibprotobufsOwnBytes) {
    // Written to differ from the C++ side where that must not matter: counts lists b before a, the
    // enum is given by name, and a key unknown to the message is ignored.
    Run("item = {id = 7, name = 'sword', tags = {1, 2, 3}, kind = 'KIND_SHIELD',\n"
        "  inner = {note = 'n', children = {{note = 'c'}}}, counts = {b = 2, a = 1}, blob = '\\0\\255',\n"
        "  ratio = 0.25, big = -(1 << 40), flag = true, huge = -1, scale = 1.5, delta = -3, maybe = 0,\n"
        "  word = 'w', parts = {{note = 'p1'}, {note = 'p2'}}, unknown_key = 'ignored'}\n"
        "bytes = pb.encode('qv.test.Item', item)");
    EXPECT_EQ(Deterministic(FullItem()), env.Global().Get<std::string>("bytes"));
}

TEST_F(PbModuleTest, DecodeGivesTheTableBack) {
    // The bytes come from libprotobuf rather than pb.encode, so a decoding mistake cannot hide
    // behind a matching encoding one.
    env.Global().Set("bytes", Deterministic(FullItem()));
    // Encoding the decoded table must give the same bytes again, which also covers details that
    // the single assertions leave out. Enums come back as numbers: kind was set by name and reads
    // as 2.
    Run("local t = pb.decode('qv.test.Item', bytes)\n"
        "assert(t.id == 7 and t.name == 'sword' and #t.tags == 3 and t.tags[3] == 3 and t.kind == 2)\n"
        "assert(t.inner.note == 'n' and t.inner.children[1].note == 'c' and #t.inner.children[1].children == "
        "0)\n"
        "assert(t.counts.a == 1 and t.counts.b == 2 and t.blob == '\\0\\255' and t.ratio == 0.25)\n"
        "assert(t.big == -(1 << 40) and math.type(t.big) == 'integer' and t.flag == true and t.huge == -1)\n"
        "assert(t.scale == 1.5 and t.delta == -3 and t.maybe == 0 and t.word == 'w' and t.number == nil)\n"
        "assert(#t.parts == 2 and t.parts[2].note == 'p2')\n"
        "assert(pb.encode('qv.test.Item', t) == bytes)\n"
        // Absent fields: values without presence read as defaults, the rest as nil; lists are tables.
        "local e = pb.decode('qv.test.Item', '')\n"
        "assert(e.id == 0 and e.name == '' and e.flag == false and e.kind == 0 and e.ratio == 0)\n"
        "assert(#e.tags == 0 and next(e.counts) == nil and e.inner == nil and e.maybe == nil and e.word == "
        "nil)");
}

TEST_F(PbModuleTest, BadInputIsReported) {
    qv::test::Inner deep;
    qv::test::Inner* at = &deep;
    // Each step moves to the child just added, so this makes one chain 150 levels deep, not 150
    // siblings.
    for (int i = 0; i < 150; ++i) at = at->add_children();
    env.Global().Set("deep", deep.SerializeAsString());
    qv::test::Inner fine;
    at = &fine;
    // The same shape at 50 levels must still decode, which shows that depth alone is what fails
    // above.
    for (int i = 0; i < 50; ++i) at = at->add_children();
    env.Global().Set("fine", fine.SerializeAsString());

    // fails returns the error text and itself fails if nothing was raised. Most searches pass "1,
    // true" for plain text, because dots and brackets are special in Lua patterns. Encoding errors
    // and unknown type names are raised, while undecodable bytes and a bad descriptor set return
    // nil and a message. The bytes '\255\255\255' cannot be decoded because each one announces
    // that another follows. The cyclic table contains itself, so only a depth limit ends its
    // encoding.
    Run("local function fails(f, ...)\n"
        "  local ok, err = pcall(f, ...)\n"
        "  assert(not ok, 'no error'); return err\n"
        "end\n"
        "assert(fails(pb.encode, 'qv.test.Nope', {}):find(\"unknown message type 'qv.test.Nope'\", 1, "
        "true))\n"
        "assert(fails(pb.decode, 'qv.test.Nope', ''):find(\"unknown message type 'qv.test.Nope'\", 1, "
        "true))\n"
        "local err = fails(pb.encode, 'qv.test.Item', {inner = {note = 5}})\n"
        "assert(err:find(\"bad field 'inner.note' in qv.test.Item (string expected, got number)\", 1, true), "
        "err)\n"
        "assert(fails(pb.encode, 'qv.test.Item', {id = 1 << 40}):find('integer out of range'))\n"
        "assert(fails(pb.encode, 'qv.test.Item', {id = 1.5}):find('no integer representation'))\n"
        "assert(fails(pb.encode, 'qv.test.Item', {kind = 'KIND_AXE'}):find(\"unknown enum value "
        "'KIND_AXE'\", 1, true))\n"
        "err = fails(pb.encode, 'qv.test.Item', {name = '\\255'})\n"
        "assert(err:find('not valid UTF-8', 1, true), err)\n"
        "assert(fails(pb.encode, 'qv.test.Item', {tags = 5}):find(\"bad field 'tags'\", 1, true))\n"
        "local cyclic = {}; cyclic.children = {cyclic}\n"
        "assert(fails(pb.encode, 'qv.test.Inner', cyclic):find('nested too deeply'))\n"
        "assert(fails(pb.encode, 'qv.test.Item'):find('table expected'))\n"
        "local v, msg = pb.decode('qv.test.Item', '\\255\\255\\255')\n"
        "assert(v == nil and msg:find('cannot decode qv.test.Item'), msg)\n"
        "v, msg = pb.decode('qv.test.Inner', deep)\n"  // past the recursion limit
        "assert(v == nil and type(msg) == 'string')\n"
        "assert(pb.decode('qv.test.Inner', fine) ~= nil)\n"
        "v, msg = pb.load('not a descriptor set')\n"
        "assert(v == nil and type(msg) == 'string')");
}

}  // namespace
}  // namespace binding

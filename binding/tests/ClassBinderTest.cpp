#include "binding/ClassBinder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"

namespace binding {
namespace {

using testing::HasSubstr;

struct Counter {
    explicit Counter(int start = 0) : value(start) {}
    int Value() const { return value; }
    void Add(int n) { value += n; }
    int Step() const { return step; }
    void SetStep(int s) { step = s; }
    int value;
    int step = 1;
    std::string label = "c";
};

struct Special : Counter {
    using Counter::Counter;
    int Twice() const { return value * 2; }
};

class Probe : public engine::Component {
  public:
    void Poke() { ++pokes; }
    int pokes = 0;
};

// A component of a class no binder registers.
class Unbound : public engine::Component {};

// Stands in for an application root reached as QV.Test.App.Instance.
struct App {
    static inline engine::Ref<engine::Node> instance;
};

class ClassBinderTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        ClassBinder<Counter>(env, "QV.Test.Counter")
            .Constructor<>()
            .Constructor<int>()
            .Property("Value", &Counter::Value)
            .Property("Step", &Counter::Step, &Counter::SetStep)
            .Property("label", &Counter::label)
            .Method("Add", &Counter::Add)
            .Method("AddTwice", [](Counter& c, int n) { c.Add(2 * n); })
            .StaticFunction("Twice", [](int n) { return 2 * n; })
            .StaticFunction("Bump", [](Counter& c) { c.Add(100); })
            .StaticFunction("Sum",
                            [](const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); })
            .StaticFunction("Apply", [](const std::function<int(int)>& f, int x) { return f(x); })
            .StaticFunction("Adder",
                            [](int n) { return std::function<int(int)>([n](int x) { return x + n; }); })
            .StaticFunction("Keep", [this](std::function<void(std::string)> f) { kept = std::move(f); })
            .StaticProperty("Shared", [this] { return shared; });
        ClassBinder<Special>(env, "QV.Test.Special")
            .Base<Counter>()
            .Constructor<int>()
            .Method("Twice", &Special::Twice);
        ClassBinder<engine::Node>(env, "QV.Test.Node")
            .Property("Name", &engine::Object::Name, &engine::Object::SetName)
            .StaticFunction("ProbeOf",
                            [](engine::Node& n) -> engine::Component* { return n.GetComponent<Probe>(); })
            .StaticFunction("IsGone", [](engine::Node* n) { return n == nullptr; });
        ClassBinder<Probe>(env, "QV.Test.Probe")
            .Method("Poke", &Probe::Poke)
            .Property("Pokes", &Probe::pokes);
        ClassBinder<App>(env, "QV.Test.App").StaticProperty("Instance", [] { return App::instance; });
    }
    void TearDown() override {
        App::instance.Reset();
        engine::Log::SetConsoleEnabled(true);
    }
    // Runs chunk; a failing assert in it fails the test with the script's message.
    void Run(const std::string& chunk) {
        try {
            env.DoString(chunk);
        } catch (const LuaException& e) {
            ADD_FAILURE() << e.what();
        }
    }

    engine::Player player;
    LuaEnv env;
    std::function<void(std::string)> kept;
    std::shared_ptr<Counter> shared = std::make_shared<Counter>(9);
};

TEST_F(ClassBinderTest, ClassesAreReachedThroughNamespaceTables) {
    App::instance = engine::Node::Create("root");
    struct Inner {};
    ClassBinder<Inner>(env, "QV.Test.App.Inner");
    Run("assert(type(QV.Test) == 'table' and type(QV.Test.App.Inner) == 'table')\n"
        "assert(QV.Test.App.Instance.Name == 'root')\n"
        "QV.Test.App.Instance.Name = 'renamed'");
    EXPECT_EQ("renamed", App::instance->Name());
}

TEST_F(ClassBinderTest, ValueClassesHaveConstructorsMethodsAndProperties) {
    Run("local c = QV.Test.Counter(5)\n"
        "c:Add(2); assert(c.Value == 7)\n"
        "c:AddTwice(1); assert(c.Value == 9)\n"
        "c.Step = 3; assert(c.Step == 3)\n"
        "c.label = 'x'; assert(c.label == 'x')\n"
        "QV.Test.Counter.Bump(c); assert(c.Value == 109)\n"  // C++ changes the script's own copy
        "assert(QV.Test.Counter().Value == 0)\n"
        "assert(QV.Test.Counter.Twice(21) == 42)\n"
        "assert(QV.Test.Counter.Sum({1, 2, 3}) == 6)\n"
        "local s = QV.Test.Special(4)\n"
        "assert(s:Twice() == 8); s:Add(1); assert(s.Value == 5)\n"  // members of the base
        "assert(tostring(c):find('QV.Test.Counter', 1, true))");
}

TEST_F(ClassBinderTest, SharedObjectsHaveOneHandle) {
    Run("local a, b = QV.Test.Counter.Shared, QV.Test.Counter.Shared\n"
        "assert(rawequal(a, b)); a:Add(1)");
    EXPECT_EQ(10, shared->Value());
}

// A shared object whose owner says it is gone behaves like a destroyed engine object, while the handle
// still keeps it in memory.
TEST_F(ClassBinderTest, SharedObjectsReadDestroyedOnceTheirAliveTestFails) {
    struct Service {
        int calls = 0;
        void Call() { ++calls; }
    };
    auto service = std::make_shared<Service>();
    bool open = true;
    ClassBinder<Service>(env, "QV.Test.Service")
        .LiveWhile([&open](const Service&) { return open; })
        .Method("Call", &Service::Call)
        .Property("Calls", [](const Service& s) { return s.calls; })
        .StaticProperty("Current", [&service] { return service; })
        .StaticFunction("IsGone", [](Service* s) { return s == nullptr; })
        .StaticFunction("Held", [](std::shared_ptr<Service> s) { return s != nullptr; });
    Run("s = QV.Test.Service.Current\n"
        "s:Call(); assert(s.Calls == 1 and not IsNull(s) and QV.Test.Service.Held(s))");
    const std::weak_ptr<Service> weak = service;

    open = false;
    Run("assert(QV.Test.Service.Current == nil and IsNull(s))\n"
        "assert(tostring(s) == 'QV.Test.Service: destroyed')\n"
        "assert(QV.Test.Service.IsGone(s) and not QV.Test.Service.Held(s))\n"
        "local ok, err = pcall(s.Call, s)\n"
        "assert(not ok and err:find(\"object destroyed (in 'QV.Test.Service.Call')\", 1, true), err)\n"
        "ok, err = pcall(function() return s.Calls end)\n"
        "assert(not ok and err:find('object destroyed', 1, true), err)\n"
        "ok, err = pcall(QV.Test.Counter.Bump, s)\n"  // still its own class, not a Counter
        "assert(not ok and err:find('QV.Test.Counter expected', 1, true), err)");
    EXPECT_EQ(1, service->calls);
    service.reset();
    EXPECT_FALSE(weak.expired()) << "the script's handle keeps the object";
    Run("s = nil; collectgarbage()");
    EXPECT_TRUE(weak.expired());
}

TEST_F(ClassBinderTest, WrongArgumentsRaiseErrorsNamingThem) {
    App::instance = engine::Node::Create("root");
    struct Case {
        const char* chunk;
        const char* message;
    };
    const Case cases[] = {
        {"QV.Test.Counter(1):Add('x')",
         "[string \"chunk\"]:1: bad argument #1 to 'QV.Test.Counter.Add' (number expected, got string)"},
        {"QV.Test.Counter(1):Add(1.5)",
         "bad argument #1 to 'QV.Test.Counter.Add' (number has no integer representation)"},
        {"QV.Test.Counter(1):Add()",
         "bad argument #1 to 'QV.Test.Counter.Add' (number expected, got no value)"},
        {"local c = QV.Test.Counter(1); c.Add(5)",
         "bad self to 'QV.Test.Counter.Add' (QV.Test.Counter expected, got number)"},
        {"QV.Test.Counter.Bump(QV.Test.App.Instance)",
         "bad argument #1 to 'QV.Test.Counter.Bump' (QV.Test.Counter expected, got QV.Test.Node)"},
        {"QV.Test.Counter.Sum({1, 'x'})",
         "bad argument #1 to 'QV.Test.Counter.Sum' (element 2: number expected, got string)"},
        {"QV.Test.Counter(1).Step = 'fast'",
         "bad argument #1 to 'QV.Test.Counter.Step' (number expected, got string)"},
        {"QV.Test.Counter(1).Value = 3",
         "[string \"chunk\"]:1: property 'Value' of QV.Test.Counter is read-only"},
        {"QV.Test.Counter(1).nope = 3", "QV.Test.Counter has no field 'nope'"},
        {"QV.Test.Counter(1, 2, 3)", "no constructor of QV.Test.Counter takes 3 arguments"},
        {"QV.Test.App.Instance = 1", "property 'Instance' of QV.Test.App is read-only"},
        {"QV.Test.App()", "QV.Test.App has no constructor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        try {
            env.DoString(c.chunk);
            ADD_FAILURE() << "no error";
        } catch (const LuaException& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.message));
        }
    }
}

TEST_F(ClassBinderTest, EngineObjectsHaveOneHandleAndReadDestroyedOnceDestroyed) {
    engine::Node* node = engine::Node::Create("hero");
    Probe* probe = node->AddComponent<Probe>();
    App::instance = node;
    Run("a, b = QV.Test.App.Instance, QV.Test.App.Instance\n"
        "assert(rawequal(a, b) and a == b)\n"
        "keyed = {[a] = 'hero'}; assert(keyed[b] == 'hero')\n"
        "p = QV.Test.Node.ProbeOf(a)\n"  // returned as a Component, seen as the Probe it is
        "p:Poke(); assert(p.Pokes == 1)\n"
        "assert(not IsNull(a) and IsNull(nil) and not IsNull(keyed))");
    EXPECT_EQ(1, probe->pokes);

    const std::shared_ptr<engine::Object::Life> life = node->LifeBlock();
    engine::Destroy(node);
    player.RunFrame(0.02);
    Run("assert(IsNull(a) and IsNull(p))\n"
        "assert(tostring(a) == 'QV.Test.Node: destroyed')\n"
        "assert(QV.Test.App.Instance == nil)\n"
        "assert(QV.Test.Node.IsGone(a))\n"  // C++ receives a null pointer
        "local ok, err = pcall(function() return a.Name end)\n"
        "assert(not ok and err:find('object destroyed', 1, true), err)\n"
        "ok, err = pcall(p.Poke, p)\n"
        "assert(not ok and err:find(\"object destroyed (in 'QV.Test.Probe.Poke')\", 1, true), err)");

    // The tick lets go of the dead object's life block; the handle still reads destroyed.
    const long before = life.use_count();
    env.Tick();
    EXPECT_EQ(before - 1, life.use_count());
    Run("assert(IsNull(a) and keyed[a] == 'hero')");
}

// Probe and QV.Test.Node were bound before the engine classes got these members, and name no base.
TEST_F(ClassBinderTest, EngineClassesHaveTheMembersOfTheEngineClassTheyDeriveFrom) {
    ClassBinder<engine::Object>(env, "engine.Object").Method("Label", [](const engine::Object& o) {
        return "object " + o.Name();
    });
    ClassBinder<engine::Component>(env, "engine.Component").Method("Holder", [](const engine::Component& c) {
        return c.GetNode()->Name();
    });
    ClassBinder<Probe>(env, "QV.Test.Probe").Method("Label", [](const Probe&) {
        return std::string("probe");
    });
    struct Lookup {};
    ClassBinder<Lookup>(env, "QV.Test.Lookup")
        .StaticFunction("First",
                        [](engine::Node& n) -> engine::Object* { return n.Components().front().get(); });
    engine::Node* node = engine::Node::Create("hero");
    node->AddComponent<Unbound>();
    node->AddComponent<Probe>();
    App::instance = node;
    Run("n = QV.Test.App.Instance\n"
        "p = QV.Test.Node.ProbeOf(n)\n"
        "u = QV.Test.Lookup.First(n)\n"  // an object of no bound class, seen as the component it is
        "assert(n:Label() == 'object hero' and n.Holder == nil, 'a node is no component')\n"
        "assert(p:Holder() == 'hero' and p:Label() == 'probe', 'a member of its own hides the inherited "
        "one')\n"
        "assert(u:Holder() == 'hero' and u:Label():sub(1, 7) == 'object ')\n"
        "assert(not n:IsNull() and not p:IsNull() and not u:IsNull())");

    engine::Destroy(node);
    player.RunFrame(0.02);
    Run("assert(n:IsNull() and p:IsNull() and u:IsNull(), 'a destroyed handle answers IsNull')\n"
        "local ok, err = pcall(p.Holder, p)\n"
        "assert(not ok and err:find(\"object destroyed (in 'engine.Component.Holder')\", 1, true), err)");
}

TEST_F(ClassBinderTest, LuaFunctionsBecomeCallbacks) {
    Run("assert(QV.Test.Counter.Apply(function(v) return v * 3 end, 4) == 12)\n"
        "assert(QV.Test.Counter.Adder(2)(3) == 5)\n"
        "seen = {}\n"
        "QV.Test.Counter.Keep(function(s) if s == 'boom' then error('callback failed') end seen[#seen + 1] = "
        "s end)");
    kept("first");
    EXPECT_EQ("first", env.Global().GetTable("seen").Get<std::string>(int64_t{1}));
    EXPECT_THROW(kept("boom"), LuaException);

    env.Dispose();
    kept("after");  // does nothing once the interpreter is gone
}

}  // namespace
}  // namespace binding

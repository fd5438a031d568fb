/*
 * Drives the static module registry through GetModule, RemoveModule, Update and Shutdown, and
 * judges it by a shared journal of strings. The recording modules append a line when they are
 * updated or shut down, so one comparison of vectors checks both which of them ran and in what
 * order. The registry outlives a single test, so the fixture shuts it down after each one and
 * clears the journal around it. The static counters are not reset, so tests compare them with a
 * value read beforehand.
 */
#include "frame/root/StageworkEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "frame/foundation/ReferencePool.h"
#include "frame/tests/foundation/StageworkMessageOf.h"

namespace QVFramework {
namespace {

std::vector<std::string> journal;

// Each pair of Name and P is a type of its own with its own made counter. A and C share priority
// 2, B and D share 9, which gives the ties that show creation order.
template <char Name, int P>
class Recorded : public StageworkModule {
  public:
    Recorded() { ++made; }
    int Priority() const override { return P; }
    void Update(float, float) override { journal.push_back(std::string("update ") + Name); }
    void Shutdown() override { journal.push_back(std::string("shutdown ") + Name); }
    static inline int made = 0;
};
using A = Recorded<'A', 2>;
using B = Recorded<'B', 9>;
using C = Recorded<'C', 2>;
using D = Recorded<'D', 9>;
// Inherits A's priority, journal text and counter, so creating one also raises A::made and its
// update is journalled as "update A".
class DerivedA : public A {};

class StageworkEntryTest : public testing::Test {
  protected:
    void SetUp() override { journal.clear(); }
    void TearDown() override {
        // Modules still registered write their shutdown lines here, so the journal is cleared
        // after this call and not before it.
        StageworkEntry::Shutdown();
        journal.clear();
    }
    // Clears first, so the result holds the lines of this one pass only. The journal keeps them
    // too, until someone clears it.
    static std::vector<std::string> Pass() {
        journal.clear();
        StageworkEntry::Update(0.5f, 1.0f);
        return journal;
    }
};

TEST_F(StageworkEntryTest, UpdatesByDescendingPriorityInCreationOrderAndShutsDownInReverse) {
    StageworkEntry::GetModule<A>();
    StageworkEntry::GetModule<B>();
    StageworkEntry::GetModule<C>();
    StageworkEntry::GetModule<D>();
    // Created as A(2), B(9), C(2), D(9): the two nines come first as B, D, then the two twos as A,
    // C. Shutdown below walks the same list backwards.
    EXPECT_EQ((std::vector<std::string>{"update B", "update D", "update A", "update C"}), Pass());

    journal.clear();
    StageworkEntry::Shutdown();
    EXPECT_EQ((std::vector<std::string>{"shutdown C", "shutdown A", "shutdown D", "shutdown B"}), journal);
    // The registry is empty now, so a pass journals nothing. TearDown will call Shutdown once more
    // on the empty registry.
    EXPECT_TRUE(Pass().empty());
}

TEST_F(StageworkEntryTest, OnlyAModuleOfTheExactTypeIsReturned) {
    // The counter is static and other tests create A as well, so only the difference from here is
    // meaningful.
    const int madeBefore = A::made;
    A* a = StageworkEntry::GetModule<A>();
    EXPECT_EQ(a, StageworkEntry::GetModule<A>());
    EXPECT_EQ(a, StageworkEntry::GetModule(typeid(A)));
    EXPECT_EQ(madeBefore + 1, A::made);

    // A derived type is a module of its own, and asking for the base still gives the base.
    DerivedA* derived = StageworkEntry::GetModule<DerivedA>();
    EXPECT_NE(static_cast<A*>(derived), a);
    EXPECT_EQ(a, StageworkEntry::GetModule<A>());
    // Both modules journal under A's name, so two equal lines prove that the base and the derived
    // module are registered side by side.
    EXPECT_EQ((std::vector<std::string>{"update A", "update A"}), Pass());
}

TEST_F(StageworkEntryTest, RemoveModuleShutsItDownAndALaterRequestMakesAFreshOne) {
    // Null is accepted even while no module exists.
    StageworkEntry::RemoveModule(nullptr);
    StageworkEntry::GetModule<B>();
    A* a = StageworkEntry::GetModule<A>();
    StageworkEntry::RemoveModule(a);
    // Creating modules journals nothing, so this single line was written inside RemoveModule
    // itself, not by a later pass.
    EXPECT_EQ((std::vector<std::string>{"shutdown A"}), journal);
    EXPECT_EQ((std::vector<std::string>{"update B"}), Pass());

    const int madeBefore = A::made;
    StageworkEntry::GetModule<A>();
    EXPECT_EQ(madeBefore + 1, A::made);
    EXPECT_EQ((std::vector<std::string>{"update B", "update A"}), Pass());
}

// Neither this class nor Unnamed implements Update or Shutdown. They serve as type keys: Abstract
// has no registered factory, Unnamed gets one that yields null and later one that yields an
// Impostor.
class Abstract : public StageworkModule {};
class Unnamed : public StageworkModule {};
class Impostor : public StageworkModule {
    void Update(float, float) override {}
    void Shutdown() override {}
};

TEST_F(StageworkEntryTest, ATypeThatCannotBeMadeThrowsWithItsFullName) {
    // The registered name is the one the message shows. Abstract is not registered, so its message
    // is built from the type itself, with dots between the namespaces.
    StageworkEntry::RegisterModuleType(typeid(Unnamed), "QVFramework.Download.Unnamed",
                                       [] { return nullptr; });
    struct Case {
        std::type_index type;
        const char* message;
    };
    const Case cases[] = {
        {typeid(Abstract), "Can not create module 'QVFramework.(anonymous namespace).Abstract'."},  // unknown
        {typeid(Unnamed), "Can not create module 'QVFramework.Download.Unnamed'."},  // factory gives none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.message, test::StageworkMessageOf([&] { StageworkEntry::GetModule(c.type); }));
    }
    EXPECT_THROW(StageworkEntry::GetModule<Abstract>(), StageworkException);

    // A factory that makes another type would give two modules of one type: refused.
    StageworkEntry::RegisterModuleType(typeid(Unnamed), "QVFramework.Download.Unnamed",
                                       [] { return std::make_unique<Impostor>(); });
    // The second registration has replaced the first: the factory that gives null would have led
    // to the "Can not create module" error instead of a bad cast.
    EXPECT_THROW(StageworkEntry::GetModule(typeid(Unnamed)), std::bad_cast);
    EXPECT_TRUE(Pass().empty());
}

struct Pooled : IReference {
    // Counts destruction, not release: a released object can sit idle in its pool, and the test
    // needs the moment it is really freed.
    ~Pooled() override { ++destroyed; }
    void Clear() override {}
    static inline int destroyed = 0;
};
// Gives a pooled object back while shutting down: it is gone once Shutdown has returned.
class PoolUser : public StageworkModule {
  public:
    void Update(float, float) override {}
    // Acquiring and releasing leaves one idle object in the pool. It is freed by the same Shutdown
    // only if the pools are emptied after the modules have shut down.
    void Shutdown() override { ReferencePool::Release(ReferencePool::Acquire<Pooled>()); }
};

TEST_F(StageworkEntryTest, ShutdownEndsByEmptyingTheReferencePools) {
    StageworkEntry::GetModule<PoolUser>();
    const int destroyedBefore = Pooled::destroyed;
    StageworkEntry::Shutdown();
    EXPECT_EQ(destroyedBefore + 1, Pooled::destroyed);
}

// Asks for a module of lower priority (it would sit behind it in the list) and removes itself.
class Spawner : public StageworkModule {
  public:
    // Between B (9) and C (2), so the pass has one module behind it and one still to come when the
    // list changes.
    int Priority() const override { return 5; }
    void Update(float, float) override {
        journal.push_back("update Spawner");
        StageworkEntry::GetModule<A>();
        // Shutdown runs inside this call, yet the object must stay alive until Update returns,
        // since the next line still executes in it.
        StageworkEntry::RemoveModule(this);
        journal.push_back("Spawner still running");
    }
    void Shutdown() override { journal.push_back("shutdown Spawner"); }
};

TEST_F(StageworkEntryTest, ModulesMadeOrRemovedDuringAPassChangeTheListFromTheNextPass) {
    StageworkEntry::GetModule<B>();
    StageworkEntry::GetModule<Spawner>();
    StageworkEntry::GetModule<C>();
    // A is requested before C's turn and would sort behind C, but it is still left out of this
    // pass.
    EXPECT_EQ((std::vector<std::string>{"update B", "update Spawner", "shutdown Spawner",
                                        "Spawner still running", "update C"}),
              Pass());
    // A (priority 2, made after C) joined behind C.
    EXPECT_EQ((std::vector<std::string>{"update B", "update C", "update A"}), Pass());
}

// Throws from its update: the pass ends, the list stays whole.
class Faulty : public StageworkModule {
  public:
    // Ahead of A (2) and behind D (9), so the throw keeps A from running while D can run before
    // it.
    int Priority() const override { return 5; }
    void Update(float, float) override {
        StageworkEntry::GetModule<D>();
        throw std::runtime_error("faulty");
    }
    void Shutdown() override {}
};

TEST_F(StageworkEntryTest, AThrowingModuleEndsThePassAndKeepsTheModulesItMade) {
    StageworkEntry::GetModule<Faulty>();
    StageworkEntry::GetModule<A>();
    journal.clear();
    EXPECT_THROW(StageworkEntry::Update(0.5f, 1.0f), std::runtime_error);
    // A comes after the throwing module and D has not joined the list yet, so nothing was
    // journalled.
    EXPECT_TRUE(journal.empty());
    EXPECT_THROW(StageworkEntry::Update(0.5f, 1.0f), std::runtime_error);
    EXPECT_EQ((std::vector<std::string>{"update D"}), journal);  // D (priority 9) now runs first
}

}  // namespace
}  // namespace QVFramework

/*
 * Feeds service tables to the EventRegisterManager and checks which functions then answer on the
 * EventDispatcher bus, under which names, in which order, and what is logged for rows that are
 * refused. The registered functions append their own number and argument to g_calls, so the entry
 * left behind tells which row was called. A provider listens under its key unchanged and a
 * callback under its key plus "Callback", which lets both kinds share a key. Registry and bus
 * outlive the single test, so the fixture empties g_calls before each one and releases the
 * registrations after it.
 */
#include "frame/events/EventRegisterManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "frame/events/EventDispatcher.h"
#include "frame/events/ServiceTable.h"

namespace QVFramework {
namespace {

// What the registered functions saw: (function id, argument).
std::vector<std::pair<int, std::string>> g_calls;

// Each N makes a separate function, so a table row can point to a function of its own whose calls
// are recognised by N.
template <int N>
void Record(const std::string& json) {
    g_calls.emplace_back(N, json);
}
// Takes its string by value to show that such a signature registers too and answers the same
// one-string dispatch as a const reference.
template <int N>
void RecordByValue(std::string json) {
    g_calls.emplace_back(N, std::move(json));
}
// The ids 100 and 101 lie outside the 0 to 20 used by the declared table, so these entries cannot
// be mistaken for one of its rows.
void RecordPair(const std::string& a, const std::string& b) {
    g_calls.emplace_back(100, a + "," + b);
}
void RecordNothing() {
    g_calls.emplace_back(101, "");
}
// With five parameters this function gets no delegate: a provider row and a callback row that use
// it are both logged as errors and left off the bus.
void Wide(const std::string&, const std::string&, const std::string&, const std::string&,
          const std::string&) {}

constexpr ServiceKind kProvider = ServiceKind::Provider;
constexpr ServiceKind kCallback = ServiceKind::Callback;

// The registrations the system declares, spread over the classes that declare them.
ServiceTable DeclaredTable() {
    // The ids follow the row order from 0 to 20 and index kDeclaredBusNames. A row added or moved
    // here needs the same change there, and the loop bound and the expected sizes in the tests
    // depend on the number of rows.
    ServiceTable table;
    table.Add({"QV.NativeCore.Wsdk",
               {{kCallback, "init", {"InitCallback", &Record<0>}},
                {kCallback, "NativeNotifyCallback", {"NativeNotifyCallback", &RecordByValue<1>}}}});
    table.Add({"QV.NativeCore.CustomerService",
               {{kProvider, "Customer_open", {"Open", &Record<2>}},
                {kCallback, "OnNativeHasCustomerNews", {"OnNativeHasCustomerNews", &Record<3>}},
                {kCallback, "OnNativeCloseCustomer", {"OnNativeCloseCustomer", &Record<4>}}}});
    // The key Social_checkNews occurs twice without a clash: the provider listens as
    // Social_checkNews (id 6), the callback as Social_checkNewsCallback (id 7).
    table.Add({"QV.NativeCore.Social",
               {{kProvider, "Social_open", {"Open", &Record<5>}},
                {kProvider, "Social_checkNews", {"CheckNews", &Record<6>}},
                {kCallback, "Social_checkNews", {"CheckNewsCallback", &Record<7>}},
                {kCallback, "OnNativeCloseSocial", {"OnNativeCloseSocial", &Record<8>}}}});
    table.Add(
        {"QV.NativeCore.Att",
         {{kProvider, "RequestAtt", {"RequestAtt", &Record<9>}},
          {kCallback, "OnNativeRequestIOSAttComplete", {"OnNativeRequestIOSAttComplete", &Record<10>}}}});
    table.Add({"QV.NativeCore.Login",
               {{kCallback, "Login_login", {"LoginCallback", &Record<11>}},
                {kCallback, "Login_logout", {"LogoutCallback", &Record<12>}}}});
    table.Add(
        {"QV.NativeCore.Pay",
         {{kProvider, "Pay_queryProductDetails", {"QueryProductDetails", &Record<13>}},
          {kCallback, "Pay_queryProductDetails", {"QueryProductDetailsCallback", &Record<14>}},
          {kProvider, "Pay_queryUncompleteTransaction", {"QueryUncompleteTransaction", &Record<15>}},
          {kCallback, "Pay_queryUncompleteTransaction", {"QueryUncompleteTransactionCallback", &Record<16>}},
          {kProvider, "Pay_consumeProduct", {"ConsumeProduct", &Record<17>}},
          {kCallback, "Pay_consumeProduct", {"ConsumeProductCallback", &Record<18>}},
          {kCallback, "Pay_pay", {"PayCallback", &Record<19>}},
          {kCallback, "Pay_beforeCheck", {"BeforeCheckCallback", &Record<20>}}}});
    return table;
}

// The bus name of each row of DeclaredTable, by function id.
const char* const kDeclaredBusNames[] = {
    "initCallback",
    "NativeNotifyCallbackCallback",
    "Customer_open",
    "OnNativeHasCustomerNewsCallback",
    "OnNativeCloseCustomerCallback",
    "Social_open",
    "Social_checkNews",
    "Social_checkNewsCallback",
    "OnNativeCloseSocialCallback",
    "RequestAtt",
    "OnNativeRequestIOSAttCompleteCallback",
    "Login_loginCallback",
    "Login_logoutCallback",
    "Pay_queryProductDetails",
    "Pay_queryProductDetailsCallback",
    "Pay_queryUncompleteTransaction",
    "Pay_queryUncompleteTransactionCallback",
    "Pay_consumeProduct",
    "Pay_consumeProductCallback",
    "Pay_payCallback",
    "Pay_beforeCheckCallback",
};

// Keeps the map's own iteration order, which the tests compare with the order of registration and
// not with an alphabetical one.
std::vector<std::string> Keys(const EventRegisterManager::DelegateMap& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// The registry is one process-wide instance over the process-wide bus; each test releases what it added.
class EventRegisterManagerTest : public testing::Test {
  protected:
    // Some tests provoke error logs on purpose, so console output is turned off. The call list is
    // a global and would otherwise still hold the entries of the test before.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        g_calls.clear();
    }
    // Listeners left on the shared bus would also answer the dispatches of later tests.
    void TearDown() override { registry.Release(); }

    EventRegisterManager& registry = EventRegisterManager::Instance();
};

TEST_F(EventRegisterManagerTest, DeclaredRegistrationsListenUnderTheirBusNames) {
    registry.Initialize(DeclaredTable());

    // The list is emptied in each round and compared as a whole, so a second listener under the
    // same name would show up as an extra entry. For id 13 the dispatch of Pay_queryProductDetails
    // with {"n":13} must leave just that one pair.
    for (int id = 0; id < 21; ++id) {
        SCOPED_TRACE(kDeclaredBusNames[id]);
        g_calls.clear();
        EventDispatcher::TriggerEvent<std::string>(kDeclaredBusNames[id],
                                                   "{\"n\":" + std::to_string(id) + "}");
        EXPECT_EQ((std::vector<std::pair<int, std::string>>{{id, "{\"n\":" + std::to_string(id) + "}"}}),
                  g_calls);
    }
    EXPECT_EQ((std::vector<std::string>{"Customer_open", "Social_open", "Social_checkNews", "RequestAtt",
                                        "Pay_queryProductDetails", "Pay_queryUncompleteTransaction",
                                        "Pay_consumeProduct"}),
              Keys(registry.Delegate()));
    // Seven providers and fourteen callbacks account for the 21 rows. Callbacks are stored under
    // their bus name with the suffix included, so the key init appears as initCallback.
    EXPECT_EQ(14u, registry.CallbackDelegate().size());
    EXPECT_EQ("initCallback", registry.CallbackDelegate().front().first);
    EXPECT_EQ((std::vector<std::string>{"QV.NativeCore.Wsdk", "QV.NativeCore.CustomerService",
                                        "QV.NativeCore.Social", "QV.NativeCore.Att", "QV.NativeCore.Login",
                                        "QV.NativeCore.Pay"}),
              registry.RegistedClass());
}

TEST_F(EventRegisterManagerTest, ASecondInitializeLeavesOneListenerPerRow) {
    registry.Initialize(DeclaredTable());
    // Were the listeners of the first call still there beside the new ones, each dispatch below
    // would record two calls.
    registry.Initialize(DeclaredTable());
    for (const char* name : {"Pay_payCallback", "Pay_queryProductDetails", "initCallback"}) {
        SCOPED_TRACE(name);
        g_calls.clear();
        EventDispatcher::TriggerEvent<std::string>(name, "{}");
        EXPECT_EQ(1u, g_calls.size());
    }
}

TEST_F(EventRegisterManagerTest, ReleaseTakesEveryRegistrationOffTheBusAndKeepsTheMaps) {
    registry.Initialize(DeclaredTable());
    // TearDown releases once more after this, so a release with nothing left on the bus has to be
    // harmless.
    registry.Release();

    for (const char* name : kDeclaredBusNames) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(EventDispatcher::ContainsEvent(name));
        EventDispatcher::TriggerEvent<std::string>(name, "{}");
    }
    EXPECT_TRUE(g_calls.empty());
    // The maps tell what was registered, not what is listening now; whether a name is live has to
    // be asked of the bus.
    EXPECT_EQ(7u, registry.Delegate().size());
    EXPECT_EQ(14u, registry.CallbackDelegate().size());
}

TEST_F(EventRegisterManagerTest, CallbacksJoinTheBusBeforeProviders) {
    ServiceTable table;
    // Both rows end up under the bus name echoCallback: the provider by its literal key, the
    // callback as echo plus the suffix. The provider comes first in the table, yet the calls
    // arrive as 2, then 1.
    table.Add(
        {"Echo",
         {{kProvider, "echoCallback", {"Provide", &Record<1>}}, {kCallback, "echo", {"Reply", &Record<2>}}}});
    registry.Initialize(table);

    EventDispatcher::TriggerEvent<std::string>("echoCallback", "x");
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{2, "x"}, {1, "x"}}), g_calls);
}

TEST_F(EventRegisterManagerTest, TakenNamesAndUnshapedFunctionsAreLoggedAndSkipped) {
    ServiceTable table;
    table.Add(
        {"First",
         {{kProvider, "dup", {"FirstDup", &Record<1>}}, {kCallback, "dup", {"FirstReply", &Record<2>}}}});
    // The first two rows meet names already taken by the class before, the next two have a
    // function without a usable shape, and the last one shows that the remaining rows are still
    // handled after a failure.
    table.Add({"Second",
               {{kProvider, "dup", {"SecondDup", &Record<3>}},
                {kCallback, "dup", {"SecondReply", &Record<4>}},
                {kProvider, "wide", {"Wide", &Wide}},
                {kCallback, "wide", {"WideReply", &Wide}},
                {kProvider, "after", {"After", &Record<5>}}}});
    // The capture has to exist before Initialize, because the errors are logged during that call.
    engine::LogCapture log;
    registry.Initialize(table);

    // A provider error shows the whole signature with its parameter types, a callback error just
    // the function name.
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error,
                     "QVServiceProviderAttribute CreateDelegate Error->Void SecondDup(System.String),ex->"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "QVServiceCallbackAttribute CreateDelegate Error->SecondReply,ex->"));
    EXPECT_TRUE(log.Contains(
        engine::LogType::Error,
        "QVServiceProviderAttribute CreateDelegate Error->Void Wide(System.String, System.String, "
        "System.String, System.String, System.String),ex->"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "QVServiceCallbackAttribute CreateDelegate Error->WideReply,ex->"));
    // Two taken names and two wide functions make four errors, so the three accepted rows logged
    // none.
    EXPECT_EQ(4u, log.Count(engine::LogType::Error));

    EventDispatcher::TriggerEvent<std::string>("dup", "a");
    EventDispatcher::TriggerEvent<std::string>("dupCallback", "b");
    EventDispatcher::TriggerEvent<std::string>("after", "c");
    // The earlier registration wins: dup reaches function 1 and dupCallback function 2, never 3 or
    // 4.
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{1, "a"}, {2, "b"}, {5, "c"}}), g_calls);
    EXPECT_FALSE(EventDispatcher::ContainsEvent("wide"));
    EXPECT_EQ((std::vector<std::string>{"dup", "after"}), Keys(registry.Delegate()));
}

TEST_F(EventRegisterManagerTest, OtherShapesRegisterAndReleaseToo) {
    ServiceTable table;
    table.Add({"Shapes",
               {{kProvider, "pair", {"Pair", &RecordPair}}, {kCallback, "bell", {"Bell", &RecordNothing}}}});
    registry.Initialize(table);

    EventDispatcher::TriggerEvent<std::string, std::string>("pair", "a", "b");
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{100, "a,b"}}), g_calls);
    EXPECT_TRUE(EventDispatcher::ContainsEvent("bellCallback"));

    // The bus refuses a removal whose shape differs from the stored one, so the release has to use
    // each function's own shape, here two strings and none.
    registry.Release();
    EXPECT_FALSE(EventDispatcher::ContainsEvent("pair"));
    EXPECT_FALSE(EventDispatcher::ContainsEvent("bellCallback"));
}

// Declared the way a library declares its services: a registrar at namespace scope.
const ServiceRegistrar kDeclared({"EventRegisterManagerTest.Declared",
                                  {{kCallback, "declared", {"Declared", &Record<7>}}}});

TEST_F(EventRegisterManagerTest, InitializeReadsTheProgramsTable) {
    // Without an argument the table comes from the registrars that ran during static
    // initialization, such as kDeclared above. The class list is compared exactly, so another
    // registrar linked into this test program would make the test fail.
    registry.Initialize();

    EventDispatcher::TriggerEvent<std::string>("declaredCallback", "x");
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{7, "x"}}), g_calls);
    EXPECT_EQ(std::vector<std::string>{"EventRegisterManagerTest.Declared"}, registry.RegistedClass());
}

}  // namespace
}  // namespace QVFramework

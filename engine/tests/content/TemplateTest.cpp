/*
 * Parses JSON templates, instantiates them and copies live nodes, then compares the resulting
 * trees with what the text or the original held. Small components record what they see in OnCreate
 * or what an event calls on them, in two lists shared by the whole suite and emptied before each
 * test. Component types and listener methods must be registered by name before a template that
 * mentions them is parsed, which the fixture does once. The failure tests look at the error text,
 * which names the place in the JSON, and at the world, which must gain no nodes.
 */
#include "engine/content/Template.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/Bundle.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/Resources.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/ui/Button.h"
#include "engine/ui/PersistentCall.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

// What each creation moment saw: its node, its fields and how many children the node had by then.
std::vector<std::string> created;

// Records its fields at the moment OnCreate runs, so a test can tell fields set before creation
// from fields set after it. The speed is cut to a whole number to keep the expected strings short:
// 4.0f is written as "speed=4".
class Spinner : public Component {
  public:
    float speed = 1.0f;
    std::string label;
    std::vector<int> steps;
    void OnCreate() override {
        created.push_back(GetNode()->Name() + " speed=" + std::to_string(static_cast<int>(speed)) +
                          " label=" + label + " children=" + std::to_string(GetNode()->Children().size()));
    }
};
// The names listed here are the keys a template may use under "fields", and the values a copy of a
// live node takes along.
QV_DESCRIBE(Spinner, speed, label, steps)

class Marker : public Component {};
QV_DESCRIBE_EMPTY(Marker)

class Unlisted : public Component {};

// Points at nodes of its own template.
class Wiring : public Component {
  public:
    // A template writes such a link as {"node": path}, with the path starting at the root of the
    // template.
    Ref<Node> target;
    std::vector<Ref<Node>> parts;
    std::vector<std::string> seenAtCreation;
    void OnCreate() override {
        for (const Ref<Node>& p : parts) seenAtCreation.push_back(p ? p->Name() : "none");
    }
};
// seenAtCreation is left out of the list, so it holds just what OnCreate put there.
QV_DESCRIBE(Wiring, target, parts)

// Points at components of its own template and at assets.
class Linker : public Component {
  public:
    // Two links of one type let a test aim at the first and the second Spinner of the same node.
    Ref<Spinner> spinner, second;
    std::vector<Ref<Marker>> markers;
    Ref<Asset> icon, missingAsset;
    Ref<Material> tint, misfitTint;
    std::string seenAtCreation;
    // Reads a field of another component during creation. That gives the right label only if links
    // are resolved and the other component's fields are filled before any OnCreate runs.
    void OnCreate() override { seenAtCreation = second ? second->label : "none"; }
};
QV_DESCRIBE(Linker, spinner, second, markers, icon, missingAsset, tint, misfitTint)

// What template-stored listeners reach: "<node> <what>".
std::vector<std::string> heard;

class Ear : public Component {
  public:
    // The three methods differ in their parameters: none, a bool and a float. An event accepts a
    // method that takes its argument or one that takes nothing, so a Toggle can call Toggled or
    // Click, while a Button, which passes nothing, cannot call Toggled.
    void Click() { heard.push_back(GetNode()->Name() + " click"); }
    void Toggled(bool on) { heard.push_back(GetNode()->Name() + (on ? " on" : " off")); }
    void Slid(float value) {
        heard.push_back(GetNode()->Name() + " " + std::to_string(static_cast<int>(value)));
    }
};
QV_DESCRIBE_EMPTY(Ear)

const char* kButtonTemplate = R"({
  "name": "button", "layer": 5, "tag": "UI",
  "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]},
  "components": [{"type": "TemplateTest.Spinner", "fields": {"speed": 4, "label": "top", "steps": [1, 2]}}],
  "children": [
    {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-10, -20]},
     "components": [{"type": "TemplateTest.Spinner", "fields": {"label": "inner"}}, {"type": "TemplateTest.Marker"}]},
    {"name": "icon", "active": false,
     "components": [{"type": "TemplateTest.Spinner", "fields": {"speed": 9}}]}
  ]
})";

class TemplateTest : public testing::Test {
  protected:
    // Runs once, before the first test of the suite. The strings are the ones the templates use as
    // "type" and "component", so changing one here means changing it in the JSON too.
    static void SetUpTestSuite() {
        ComponentRegistry::Register<Spinner>("TemplateTest.Spinner");
        ComponentRegistry::Register<Marker>("TemplateTest.Marker");
        ComponentRegistry::Register<Wiring>("TemplateTest.Wiring");
        ComponentRegistry::Register<Linker>("TemplateTest.Linker");
        ComponentRegistry::Register<Ear>("TemplateTest.Ear");
        ComponentRegistry::Register<engine::Button>("Button");
        ComponentRegistry::Register<Toggle>("Toggle");
        ComponentRegistry::Register<Slider>("Slider");
        // Methods are found by component type and name together; a template's "method" must match
        // one of these strings.
        PersistentMethods::Register("Click", &Ear::Click);
        PersistentMethods::Register("Toggled", &Ear::Toggled);
        PersistentMethods::Register("Slid", &Ear::Slid);
    }
    // The two lists are globals and outlive a test, so entries left by an earlier test would
    // otherwise show up in the next one's comparison.
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        created.clear();
        heard.clear();
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // Parses the shared template anew for each caller. Within the fixture this name hides the
    // widget class, which is why the tests write engine::Button for the component. A failed parse
    // is reported with EXPECT, as ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<Template> Button() {
        std::string error;
        auto parsed = Template::Parse(kButtonTemplate, "button", &error);
        EXPECT_TRUE(parsed) << error;
        return parsed;
    }

    // Each test gets a new fixture object and with it a new Player, so the node counts checked in
    // the failure tests start from zero.
    Player player;
};

TEST_F(TemplateTest, InstantiateBuildsTheTreeWithFieldsBeforeCreation) {
    const auto button = Button();
    Node* node = Instantiate(*button);
    ASSERT_NE(nullptr, node);

    EXPECT_EQ("button(Clone)", node->Name());
    EXPECT_EQ(5, node->Layer());
    EXPECT_EQ("UI", node->Tag());
    EXPECT_EQ(glm::vec3(1, 2, 3), node->GetTransform().LocalPosition());
    EXPECT_NEAR(90.0f, node->GetTransform().LocalEulerAngles().y, 1e-3f);
    EXPECT_EQ(glm::vec3(2), node->GetTransform().LocalScale());
    EXPECT_EQ((std::vector<int>{1, 2}), node->GetComponent<Spinner>()->steps);

    Node* label = node->FindChild("label");
    ASSERT_NE(nullptr, label);
    // The template gives this child a "rect" where the root has a "transform", and that is what
    // makes it carry a RectTransform.
    ASSERT_NE(nullptr, RectTransform::Of(label));
    EXPECT_EQ(glm::vec2(0, 0), RectTransform::Of(label)->AnchorMin());
    EXPECT_EQ(glm::vec2(-10, -20), RectTransform::Of(label)->SizeDelta());
    EXPECT_EQ(glm::vec2(0.5f), RectTransform::Of(label)->Pivot());  // absent: the engine's default
    EXPECT_NE(nullptr, label->GetComponent<Marker>());

    Node* icon = node->FindChild("icon");
    ASSERT_NE(nullptr, icon);
    EXPECT_FALSE(icon->ActiveSelf());
    // Creation moments ran once the whole tree stood, each seeing its own fields; the inactive child's waits.
    EXPECT_EQ((std::vector<std::string>{"button(Clone) speed=4 label=top children=2",
                                        "label speed=1 label=inner children=0"}),
              created);
    // Emptied so that the next comparison sees just what activating the icon adds. Its speed of 9
    // was stored at instantiation and is still there when the delayed OnCreate runs.
    created.clear();
    icon->SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"icon speed=9 label= children=0"}), created);
}

TEST_F(TemplateTest, ParentingKeepsLocalOrWorldPlacement) {
    const auto button = Button();
    Node* parent = Node::Create("page_root");
    parent->GetTransform().SetLocalPosition({10, 0, 0});

    // With false, the template's position is taken as local to the parent: it stays (1, 2, 3) and
    // the parent's 10 on x is added on top in the world.
    Node* local = Instantiate(*button, parent, false);
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(parent, local->Parent());
    EXPECT_EQ(glm::vec3(1, 2, 3), local->GetTransform().LocalPosition());

    // With true, the template's position is a world position, so the local one is worked out from
    // the parent: 1 - 10 = -9 on x, while y and z stay as they are.
    Node* world = Instantiate(*button, parent, true);
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(glm::vec3(1, 2, 3), world->GetTransform().Position());
    EXPECT_EQ(glm::vec3(-9, 2, 3), world->GetTransform().LocalPosition());
}

TEST_F(TemplateTest, LiveNodeCopiesSubtreeFieldsAndFlags) {
    Node* holder = Node::Create("holder");
    // The offset makes local and world placement differ: the original is at (1, 0, 0) locally and
    // at (1, 5, 0) in the world.
    holder->GetTransform().SetLocalPosition({0, 5, 0});
    Node* original = Node::Create("enemy", holder);
    original->GetTransform().SetLocalPosition({1, 0, 0});
    original->SetLayer(3);
    auto* spinner = original->AddComponent<Spinner>();
    spinner->speed = 7;
    spinner->label = "changed at run time";
    // Disabling the component does not hold back its copy's OnCreate: the copy still appears in
    // the created list below, and is disabled itself.
    spinner->SetEnabled(false);
    Node* child = Node::Create("hidden", original);
    child->SetActive(false);
    child->AddComponent<Marker>();
    // Drops what building the original recorded, leaving the list to the copy.
    created.clear();

    Node* copy = Instantiate(*original);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("enemy(Clone)", copy->Name());
    EXPECT_EQ(nullptr, copy->Parent());
    EXPECT_EQ(glm::vec3(1, 5, 0), copy->GetTransform().Position());  // the original's world placement
    EXPECT_EQ(3, copy->Layer());
    auto* copied = copy->GetComponent<Spinner>();
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(spinner, copied);
    EXPECT_EQ(7.0f, copied->speed);
    EXPECT_EQ("changed at run time", copied->label);
    EXPECT_FALSE(copied->Enabled());
    // One entry, with children=1: the inactive child already hung below the copy when OnCreate
    // ran.
    EXPECT_EQ((std::vector<std::string>{"enemy(Clone) speed=7 label=changed at run time children=1"}),
              created);
    Node* copiedChild = copy->FindChild("hidden");
    ASSERT_NE(nullptr, copiedChild);
    EXPECT_FALSE(copiedChild->ActiveSelf());
    EXPECT_NE(nullptr, copiedChild->GetComponent<Marker>());

    // Given a parent and false, the copy keeps the original's local position instead of its world
    // placement.
    Node* local = Instantiate(*original, holder, false);
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(glm::vec3(1, 0, 0), local->GetTransform().LocalPosition());
}

TEST_F(TemplateTest, NodeLinksPointAtTheCopysOwnNodes) {
    std::string error;
    // An empty path means the root itself, and a slash steps down to a child. A path that finds no
    // node does not fail the parse; it reads as none in the instance, just like null, and keeps
    // its place in the list.
    const auto wired = Template::Parse(R"({"name": "panel", "components": [{"type": "TemplateTest.Wiring",
        "fields": {"target": {"node": "body/label"},
                   "parts": [{"node": ""}, {"node": "body"}, {"node": "missing"}, null]}}],
        "children": [{"name": "body", "children": [{"name": "label"}]}]})",
                                       "panel", &error);
    ASSERT_TRUE(wired) << error;
    // Two instances of one template show that each gets links of its own and that neither points
    // into the other.
    Node* first = Instantiate(*wired);
    Node* second = Instantiate(*wired);
    auto* wiring = first->GetComponent<Wiring>();
    ASSERT_NE(nullptr, wiring);
    EXPECT_EQ(first->FindChild("body/label"), wiring->target.Get());
    // The names could be read during OnCreate, so the links were already resolved to the finished
    // tree by then.
    EXPECT_EQ((std::vector<std::string>{"panel(Clone)", "body", "none", "none"}), wiring->seenAtCreation);
    EXPECT_EQ(second->FindChild("body/label"), second->GetComponent<Wiring>()->target.Get());

    // A copy of a live node takes its links along, re-pointed; a link out of the copied tree reads as none.
    wiring->parts = {first->FindChild("body"), Node::Create("outside")};
    Node* copy = Instantiate(*first);
    auto* copied = copy->GetComponent<Wiring>();
    EXPECT_EQ(copy->FindChild("body/label"), copied->target.Get());
    // The link that leads out of the tree is emptied, not removed, so the list keeps its length
    // and the first link its index.
    ASSERT_EQ(2u, copied->parts.size());
    EXPECT_EQ(copy->FindChild("body"), copied->parts[0].Get());
    EXPECT_EQ(nullptr, copied->parts[1].Get());

    // A bare string is not accepted as a link, even where it would be a valid path. Unlike a
    // missing node, the wrong shape fails the parse, and the error names the field.
    EXPECT_FALSE(Template::Parse(R"({"name": "bad", "components": [{"type": "TemplateTest.Wiring",
        "fields": {"target": "body"}}]})",
                                 "bad", &error));
    EXPECT_NE(std::string::npos, error.find("target")) << error;
}

// Links to components and assets, through a template stored in a real bundle: each instance's links reach
// its own components, wherever they sit in the tree and in whatever order the tree makes them, and the
// bundle's assets; a copy of a live node re-points component links at the copy and keeps the assets.
TEST_F(TemplateTest, ComponentAndAssetLinksReachTheCopysOwnComponentsAndTheBundlesAssets) {
    testsupport::TempFolder folder;
    BundleWriter writer("panels.bundle");
    // The six markers cover the ways a link resolves. Entries 0 and 1 find the Marker on the root
    // and on "body". The rest read as none: no such node, a node without a Marker, index 1 where
    // "body" has just one Marker, and null. The index counts components of the named type on that
    // node and starts at 0, which is also what leaving it out means. misfitTint names an asset
    // that exists but is a texture.
    ASSERT_TRUE(writer.AddAsset("ui/panel.prefab", "template", R"({"name": "panel", "components": [
        {"type": "TemplateTest.Linker", "fields": {
          "spinner": {"node": "body/label", "component": "TemplateTest.Spinner"},
          "second": {"node": "body/label", "component": "TemplateTest.Spinner", "index": 1},
          "markers": [{"node": "", "component": "TemplateTest.Marker"},
                      {"node": "body", "component": "TemplateTest.Marker"},
                      {"node": "missing", "component": "TemplateTest.Marker"},
                      {"node": "body/label", "component": "TemplateTest.Marker"},
                      {"node": "body", "component": "TemplateTest.Marker", "index": 1}, null],
          "icon": {"asset": "ui/icon.png"}, "missingAsset": {"asset": "ui/none.png"},
          "tint": {"asset": "ui/tint.mat"}, "misfitTint": {"asset": "ui/icon.png"}}},
        {"type": "TemplateTest.Marker"}],
      "children": [{"name": "body", "components": [{"type": "TemplateTest.Marker"}],
        "children": [{"name": "label", "components": [
          {"type": "TemplateTest.Spinner", "fields": {"label": "first"}},
          {"type": "TemplateTest.Spinner", "fields": {"label": "second"}}]}]}]})"));
    ASSERT_TRUE(writer.AddAsset("ui/icon.png", "texture", "pixels"));
    ASSERT_TRUE(writer.AddAsset("ui/tint.mat", Material::kTypeName, "Unlit"));
    ASSERT_TRUE(writer.WriteToFile(folder.Path() / "panels.bundle"));
    const Ref<Bundle> bundle = Bundle::LoadFromFile(folder.Path() / "panels.bundle");
    ASSERT_TRUE(bundle);
    Template* panel = TemplateAssets::Of(bundle->LoadAsset("ui/panel.prefab").Get());
    ASSERT_NE(nullptr, panel);

    Node* first = Instantiate(*panel);
    Node* second = Instantiate(*panel);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Each instance is compared with components found under its own root, so a link that reached
    // into the other instance would fail here.
    for (Node* top : {first, second}) {
        auto* linker = top->GetComponent<Linker>();
        ASSERT_NE(nullptr, linker);
        const auto spinners = top->FindChild("body/label")->GetComponents<Spinner>();
        ASSERT_EQ(2u, spinners.size());
        // The order of GetComponents follows the order in the template, so index 0 is the Spinner
        // labelled "first" and index 1 the one labelled "second".
        EXPECT_EQ(spinners[0], linker->spinner.Get());
        EXPECT_EQ(spinners[1], linker->second.Get());
        EXPECT_EQ("second", linker->seenAtCreation);  // the child's component existed with its fields
        ASSERT_EQ(6u, linker->markers.size());
        EXPECT_EQ(top->GetComponent<Marker>(), linker->markers[0].Get());
        EXPECT_EQ(top->FindChild("body")->GetComponent<Marker>(), linker->markers[1].Get());
        for (size_t i = 2; i < 6; ++i) EXPECT_EQ(nullptr, linker->markers[i].Get()) << i;
        // Loading the same name again answers the same object, which makes comparing pointers
        // meaningful.
        EXPECT_EQ(bundle->LoadAsset("ui/icon.png").Get(), linker->icon.Get());
        EXPECT_EQ(nullptr, linker->missingAsset.Get());
        EXPECT_EQ(bundle->LoadAsset("ui/tint.mat").Get(), linker->tint.Get());
        EXPECT_EQ(nullptr, linker->misfitTint.Get()) << "a texture is no material";
    }

    // A copy of a live node: links inside the copied tree go to the copy's components, links out of it read
    // as none, and an asset no bundle holds stays the one the original held.
    auto* linker = first->GetComponent<Linker>();
    // The local shared_ptr has to stay in scope until the last check, because the link is set from
    // a raw pointer.
    auto loose = std::make_shared<Asset>("loose", "text", "bytes");
    linker->missingAsset = loose.get();
    // One link stays inside the tree about to be copied; the other leads to the second instance,
    // which is outside it.
    linker->markers = {first->FindChild("body")->GetComponent<Marker>(), second->GetComponent<Marker>()};
    Node* copy = Instantiate(*first);
    ASSERT_NE(nullptr, copy);
    auto* copied = copy->GetComponent<Linker>();
    const auto spinners = copy->FindChild("body/label")->GetComponents<Spinner>();
    EXPECT_EQ(spinners[0], copied->spinner.Get());
    EXPECT_EQ(spinners[1], copied->second.Get());
    ASSERT_EQ(2u, copied->markers.size());
    EXPECT_EQ(copy->FindChild("body")->GetComponent<Marker>(), copied->markers[0].Get());
    EXPECT_EQ(nullptr, copied->markers[1].Get());
    EXPECT_EQ(linker->icon.Get(), copied->icon.Get());
    EXPECT_EQ(loose.get(), copied->missingAsset.Get());
    // Comes last, since the checks above still compare links with assets of the bundle.
    bundle->Unload(true);
}

TEST_F(TemplateTest, MisfittingComponentAndAssetLinksFailTheLoadNamingThePlace) {
    const struct {
        const char* fields;
        // Holds only the end of the message; the loop puts the common beginning in front of it.
        const char* error;
    } cases[] = {
        {R"({"spinner": {"node": "", "component": "NoSuchThing"}})",
         "spinner: unknown component type \"NoSuchThing\""},
        {R"({"spinner": {"node": "", "component": "TemplateTest.Marker"}})",
         "spinner: component type \"TemplateTest.Marker\" does not fit this field"},
        {R"({"spinner": {"node": ""}})", "spinner: expected {\"node\": path, \"component\": type} or null"},
        {R"({"spinner": {"node": "", "component": "TemplateTest.Spinner", "index": -1}})",
         "spinner: expected {\"node\": path, \"component\": type} or null"},
        {R"({"markers": [null, "body"]})",
         "markers[1]: expected {\"node\": path, \"component\": type} or null"},
        {R"({"icon": {"asset": 3}})", "icon: expected {\"asset\": name} or null"},
        {R"({"icon": "ui/icon.png"})", "icon: expected {\"asset\": name} or null"},
    };
    // Each fragment is wrapped in a template with a single Linker, so every message begins at
    // components[0]. A negative index has the wrong shape and fails here, while an index beyond
    // the components present parses and reads as none in the instance.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        std::string error;
        EXPECT_FALSE(Template::Parse(
            std::string(R"({"name": "p", "components": [{"type": "TemplateTest.Linker", "fields": )") +
                c.fields + "}]}",
            "p", &error));
        // The whole message is compared. For the fifth case it ends in "markers[1]: expected ...",
        // where 1 is the position of the bad entry after the valid null.
        EXPECT_EQ(std::string("components[0].fields: component \"TemplateTest.Linker\": ") + c.error, error);
    }
}

TEST_F(TemplateTest, EventListenersStoredInATemplateCallTheCopysOwnNodes) {
    std::string error;
    // The Toggle has one listener that takes its bool and one that takes nothing. The Slider's
    // maxValue of 9 leaves room for the 7 set later. Of the three onClick calls only the first can
    // reach anything: "gone" does not exist, and "press" has no Ear.
    const auto panel = Template::Parse(R"({"name": "panel", "children": [
        {"name": "ear", "components": [{"type": "TemplateTest.Ear"}]},
        {"name": "switch", "components": [{"type": "TemplateTest.Ear"}, {"type": "Toggle", "fields":
           {"onValueChanged": [{"target": {"node": "switch"}, "component": "TemplateTest.Ear", "method": "Toggled"},
                               {"target": {"node": "ear"}, "component": "TemplateTest.Ear", "method": "Click"}]}}]},
        {"name": "slide", "components": [{"type": "TemplateTest.Ear"}, {"type": "Slider", "fields":
           {"maxValue": 9, "onValueChanged": [{"target": {"node": "slide"}, "component": "TemplateTest.Ear",
                                               "method": "Slid"}]}}]},
        {"name": "press", "components": [{"type": "Button", "fields": {"onClick": [
           {"target": {"node": "ear"}, "component": "TemplateTest.Ear", "method": "Click"},
           {"target": {"node": "gone"}, "component": "TemplateTest.Ear", "method": "Click"},
           {"target": {"node": "press"}, "component": "TemplateTest.Ear", "method": "Click"}]}}]}]})",
                                       "panel", &error);
    ASSERT_TRUE(panel) << error;
    Node* first = Instantiate(*panel);
    Node* second = Instantiate(*panel);
    auto* press = first->FindChild("press")->GetComponent<engine::Button>();
    ASSERT_NE(nullptr, press);
    // The count includes the two calls that reach nothing; they are stored all the same.
    EXPECT_EQ(3u, press->onClick.PersistentListenerCount());
    // Stored calls run before runtime listeners, and removing all listeners keeps them; a link to a
    // missing node or a node without the component calls nothing.
    press->onClick.AddListener([] { heard.push_back("runtime"); });
    press->onClick.Invoke();
    press->onClick.RemoveAllListeners();
    press->onClick.Invoke();
    // The first Invoke gives "ear click" and "runtime". After the runtime listener is removed, the
    // second gives "ear click" alone.
    EXPECT_EQ((std::vector<std::string>{"ear click", "runtime", "ear click"}), heard);
    heard.clear();
    // Setting the value is enough to raise the event, and the listeners run in the order the
    // template lists them: "switch on" before "ear click".
    second->FindChild("switch")->GetComponent<Toggle>()->SetIsOn(true);
    second->FindChild("slide")->GetComponent<Slider>()->SetValue(7);
    EXPECT_EQ((std::vector<std::string>{"switch on", "ear click", "slide 7"}), heard);

    // A copy of a live node takes the calls along, re-pointed at the copy; wired-in functions stay behind.
    press->onClick.AddPersistentListener([] { heard.push_back("wired"); });
    Node* copy = Instantiate(*first);
    // Both trees have a node called "ear", so the recorded name alone could not tell them apart.
    // After this rename, a call that still reached the original would be recorded as "renamed
    // click".
    first->FindChild("ear")->SetName("renamed");
    heard.clear();
    copy->FindChild("press")->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_EQ((std::vector<std::string>{"ear click"}), heard);

    struct Case {
        const char* call;
        const char* error;
    };
    // Node "x" exists in none of these templates, yet that is not what fails: a missing node is
    // accepted by the parse. The method is checked at parse time against the component type and
    // the event's arguments, so Toggled, which needs a bool, is refused for onClick.
    const Case cases[] = {
        {R"({"target": {"node": "x"}, "component": "Ghost", "method": "Click"})",
         "no method \"Click\" of \"Ghost\" takes this event's arguments"},
        {R"({"target": {"node": "x"}, "component": "TemplateTest.Ear", "method": "Deafen"})",
         "no method \"Deafen\" of \"TemplateTest.Ear\""},
        {R"({"target": {"node": "x"}, "component": "TemplateTest.Ear", "method": "Toggled"})",
         "no method \"Toggled\" of \"TemplateTest.Ear\" takes this event's arguments"},
        {R"({"target": {"node": "x"}, "component": "TemplateTest.Ear"})", "expected \"method\""},
        {R"({"target": "x", "component": "TemplateTest.Ear", "method": "Click"})",
         "onClick[0].target: expected {\"node\": path} or null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_FALSE(Template::Parse(std::string(R"({"name": "b", "components": [{"type": "Button", "fields":
            {"onClick": [)") + c.call + "]}}]}",
                                     "b", &error));
        // Looks for a part of the message, since the expected texts leave out the path and
        // component name in front.
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

TEST_F(TemplateTest, UnknownComponentTypeFailsTheLoadNamingIt) {
    std::string error;
    // The place is written as a path from the root: first child, then its first component.
    EXPECT_FALSE(Template::Parse(
        R"({"name": "a", "children": [{"name": "b", "components": [{"type": "NoSuchThing"}]}]})", "a",
        &error));
    EXPECT_EQ("children[0].components[0]: unknown component type \"NoSuchThing\"", error);

    testsupport::TempFolder folder;
    // The unknown type comes second, after a valid Spinner, so a loader that built components
    // while reading would leave traces for the checks below to find.
    folder.Write(
        "resources/broken.template.json",
        R"({"name": "broken", "components": [{"type": "TemplateTest.Spinner"}, {"type": "Ghost"}]})");
    Application::Configure(folder.Path(), folder.Path() / "data", {});
    LogCapture log;
    EXPECT_FALSE(Resources::LoadTemplate("broken"));
    EXPECT_TRUE(log.Contains(LogType::Error, "unknown component type \"Ghost\""));
    // No node was made and no OnCreate ran, so the load failed before anything was built.
    EXPECT_EQ(0u, player.GetWorld().NodeCount());
    EXPECT_TRUE(created.empty());
    Resources::UnloadAll();
}

TEST_F(TemplateTest, MalformedTreesFailWithThePlace) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Each error is compared in full. A fault in the root itself has no path in front, and a fault
    // inside a field adds the component type and the field name to the path.
    const Case cases[] = {
        {R"({"layer": 1})", "no node \"name\""},
        {R"({"name": "a", "transform": {"position": [1, 2]}})",
         "transform.position: expected an array of 3 numbers"},
        {R"({"name": "a", "components": [{"type": "TemplateTest.Spinner", "fields": {"speed": "fast"}}]})",
         "components[0].fields: component \"TemplateTest.Spinner\": speed: expected a number"},
        {R"({"name": "a", "children": {}})", "children: expected an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        EXPECT_FALSE(Template::Parse(c.json, "t", &error));
        EXPECT_EQ(c.error, error);
    }
    // Built from the inside out: each pass wraps the text so far in one more parent, so 200 passes
    // around the first node give 201 levels. The parse has to answer such depth with an error.
    std::string deep = R"({"name": "n"})";
    for (int i = 0; i < 200; ++i) deep = R"({"name": "n", "children": [)" + deep + "]}";
    std::string error;
    EXPECT_FALSE(Template::Parse(deep, "deep", &error));
    EXPECT_NE(std::string::npos, error.find("nested too deeply")) << error;
}

// The component that cannot be copied sits on the child, so the failure has to travel up and make
// the whole copy null. The world still holds two nodes afterwards, the original and its child, so
// no half-built copy stays behind.
TEST_F(TemplateTest, UnregisteredComponentOnALiveNodeFailsTheCopy) {
    Node* original = Node::Create("original");
    Node::Create("child", original)->AddComponent<Unlisted>();
    LogCapture log;
    EXPECT_EQ(nullptr, Instantiate(*original));
    EXPECT_TRUE(log.Contains(LogType::Error, "is not registered and cannot be copied"));
    EXPECT_EQ(2u, player.GetWorld().NodeCount());
}

}  // namespace
}  // namespace engine

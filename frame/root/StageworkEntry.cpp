/*
 * Keeps one process-wide list of modules and a table of factories keyed by exact type. A request
 * looks in the list first, then makes the module through its factory and links it by priority.
 * Update walks that list, and a depth counter tells the other functions that a walk is in
 * progress. While it is, additions and removals are parked in two side vectors, and the end of the
 * outermost walk settles them.
 */
#include "frame/root/StageworkEntry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/foundation/ReferencePool.h"
#include "frame/foundation/StageworkException.h"
#include "frame/foundation/StageworkLinkedList.h"
#include "frame/util/QVUtility.h"

namespace QVFramework {
namespace {

// An empty factory is allowed here; CreateModule turns it into an exception that carries fullName.
struct ModuleType {
    std::string fullName;
    StageworkEntry::ModuleFactory factory;
};

struct EntryState {
    StageworkLinkedList<std::unique_ptr<StageworkModule>> modules;
    // Shutdown leaves this table alone, so a module type can be made again after it.
    std::unordered_map<std::type_index, ModuleType> types;
    // While Update walks the list its links stay put: a module made meanwhile waits in `arriving` (linked
    // when the walk ends), a removed one leaves an empty slot and waits in `leaving`, so that a module
    // removing itself outlives its own Update call.
    int walkDepth = 0;
    std::vector<std::unique_ptr<StageworkModule>> arriving;
    std::vector<std::unique_ptr<StageworkModule>> leaving;
};

// Built on first call, so a registration made during static initialisation finds it ready.
EntryState& State() {
    static EntryState state;
    return state;
}

// "QVFramework::Download::DownloadManager" gives "QVFramework.Download.DownloadManager".
std::string DottedName(std::type_index type) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. If demangling
    // fails, the raw type name is used instead.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    const std::string_view cppName = (status == 0 && demangled) ? demangled.get() : type.name();
    std::string name;
    for (std::size_t i = 0; i < cppName.size(); ++i) {
        // For "A::B" the colon at index 1 is followed by another, so one "." is written and the
        // second colon skipped, giving "A.B". A lone colon is copied as it is.
        const bool scope = cppName[i] == ':' && i + 1 < cppName.size() && cppName[i + 1] == ':';
        name += scope ? '.' : cppName[i];
        if (scope) ++i;
    }
    return name;
}

// typeid of the dereferenced pointer gives the dynamic type, so a derived module does not match
// its base. The null test comes first because list slots can be empty and typeid throws on a null
// dereference.
bool IsOfType(const StageworkModule* module, std::type_index type) {
    return module != nullptr && std::type_index(typeid(*module)) == type;
}

std::unique_ptr<StageworkModule> CreateModule(EntryState& state, std::type_index type) {
    const auto found = state.types.find(type);
    std::unique_ptr<StageworkModule> made;
    if (found != state.types.end() && found->second.factory) made = found->second.factory();
    if (made == nullptr) {
        const std::string fullName = found != state.types.end() ? found->second.fullName : DottedName(type);
        throw StageworkException(QVUtility::Format("Can not create module '{0}'.", fullName));
    }
    // Another type would break the one-module-per-exact-type rule and the caller's cast.
    if (!IsOfType(made.get(), type)) throw std::bad_cast();
    return made;
}

// Before the first module of lower priority, so equal priorities keep their creation order. Empty slots
// (removals during a walk) are passed over.
void Link(EntryState& state, std::unique_ptr<StageworkModule> module) {
    const int priority = module->Priority();
    for (auto* node = state.modules.First(); node != nullptr; node = node->Next()) {
        // With priorities 10, 5, 5, 0 in the list, a new 5 passes the first three and goes in
        // before the 0; a new -1 finds nothing lower and goes last.
        if (node->Value() != nullptr && node->Value()->Priority() < priority) {
            state.modules.AddBefore(node, std::move(module));
            return;
        }
    }
    state.modules.AddLast(std::move(module));
}

void EndWalk(EntryState& state) {
    // Walks can nest when a module's Update starts another one. An inner end takes the depth from
    // 2 to 1 and returns, since the outer loop still stands on a node.
    if (--state.walkDepth > 0) return;
    for (auto* node = state.modules.First(); node != nullptr;) {
        // Read before Remove, which takes the node out of the list.
        auto* next = node->Next();
        if (node->Value() == nullptr) state.modules.Remove(node);
        node = next;
    }
    std::vector<std::unique_ptr<StageworkModule>> arriving = std::move(state.arriving);
    // The removed modules are destroyed when this local goes out of scope, after the arrivals are
    // linked, so a destructor that calls back in here meets a settled list.
    std::vector<std::unique_ptr<StageworkModule>> leaving = std::move(state.leaving);
    state.arriving.clear();
    state.leaving.clear();
    for (auto& module : arriving) Link(state, std::move(module));
}

}  // namespace

void StageworkEntry::RegisterModuleType(std::type_index moduleType, std::string fullName,
                                        ModuleFactory factory) {
    State().types.insert_or_assign(moduleType, ModuleType{std::move(fullName), std::move(factory)});
}

void StageworkEntry::RegisterIfUnknown(std::type_index moduleType, ModuleFactory factory) {
    EntryState& state = State();
    // A name and factory given earlier through RegisterModuleType are kept.
    if (!state.types.contains(moduleType))
        state.types.emplace(moduleType, ModuleType{DottedName(moduleType), std::move(factory)});
}

StageworkModule* StageworkEntry::FindModule(std::type_index moduleType) {
    EntryState& state = State();
    for (auto* node = state.modules.First(); node != nullptr; node = node->Next())
        if (IsOfType(node->Value().get(), moduleType)) return node->Value().get();
    // Without this second search, two requests for one type during the same walk would make two
    // modules. Modules in leaving are not searched, so a removed type can be made afresh.
    for (const auto& module : state.arriving)
        if (IsOfType(module.get(), moduleType)) return module.get();
    return nullptr;
}

StageworkModule* StageworkEntry::GetModule(std::type_index moduleType) {
    if (StageworkModule* found = FindModule(moduleType)) return found;
    EntryState& state = State();
    std::unique_ptr<StageworkModule> made = CreateModule(state, moduleType);
    StageworkModule* module = made.get();
    if (state.walkDepth > 0)
        state.arriving.push_back(std::move(made));
    else
        Link(state, std::move(made));
    return module;
}

void StageworkEntry::RemoveModule(StageworkModule* module) {
    if (module == nullptr) return;
    // Runs while the module is still listed, so code called from its Shutdown can still find it by
    // type.
    module->Shutdown();
    EntryState& state = State();
    for (auto* node = state.modules.First(); node != nullptr; node = node->Next()) {
        if (node->Value().get() != module) continue;
        if (state.walkDepth > 0)
            state.leaving.push_back(std::move(node->Value()));
        else
            state.modules.Remove(node);
        return;
    }
    for (auto it = state.arriving.begin(); it != state.arriving.end(); ++it) {
        if (it->get() != module) continue;
        state.leaving.push_back(std::move(*it));
        state.arriving.erase(it);
        return;
    }
}

void StageworkEntry::Update(float elapseSeconds, float realElapseSeconds) {
    EntryState& state = State();
    ++state.walkDepth;
    try {
        for (auto* node = state.modules.First(); node != nullptr; node = node->Next())
            if (StageworkModule* module = node->Value().get())
                module->Update(elapseSeconds, realElapseSeconds);
    } catch (...) {
        // Needed on this path too: a depth left above zero would keep later modules waiting in
        // arriving and never linked. The modules after the throwing one miss this pass.
        EndWalk(state);
        throw;
    }
    EndWalk(state);
}

void StageworkEntry::Shutdown() {
    EntryState& state = State();
    // Only during a walk: linking now is safe (links are added, none removed) and gives the true order.
    for (auto& module : state.arriving) Link(state, std::move(module));
    state.arriving.clear();
    for (auto* node = state.modules.Last(); node != nullptr; node = node->Previous())
        if (StageworkModule* module = node->Value().get()) module->Shutdown();
    if (state.walkDepth > 0) {
        // The nodes stay, so the interrupted Update passes over empty slots to the end; EndWalk
        // then removes them and deletes the modules.
        for (auto* node = state.modules.First(); node != nullptr; node = node->Next())
            if (node->Value() != nullptr) state.leaving.push_back(std::move(node->Value()));
    } else {
        state.modules.Clear();
    }
    ReferencePool::ClearAll();
}

}  // namespace QVFramework

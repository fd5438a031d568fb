// How scripts see the drag, hold, touch and block helpers. Rectangles cross as their objects.
#include <functional>
#include <vector>

#include "binding/ClassBinder.h"
#include "widgets/input/BlockClickArea.h"
#include "widgets/input/ButtomAnim.h"
#include "widgets/input/DragEventScrollRect.h"
#include "widgets/input/DragExchange.h"
#include "widgets/input/DragUI.h"
#include "widgets/input/HoldButton.h"
#include "widgets/input/TouchBox.h"

namespace QV::NR {

// Each statement builds a temporary binder for one class and chains its members onto it, so a
// class is registered in one expression and no binder is kept here afterwards. The quoted strings
// are the names handed to the binder, separate from the C++ identifiers beside them: a member can
// be renamed in C++ without touching scripts as long as its string stays, while a changed string
// breaks the scripts that use it.
void WrapDragHelpers(binding::LuaEnv& env) {
    binding::ClassBinder<DragEventScrollRect>(env, "QV.NR.DragEventScrollRect")
        .Property("DragDistance", &DragEventScrollRect::DragDistance)
        .Property("DragUp", &DragEventScrollRect::DragUp);

    // The drag steps are bound as methods, so a script can run them itself. The manager below is
    // registered as a class of its own: draging and GetExchangeNode are bound there and not on
    // this one.
    binding::ClassBinder<DragExchange>(env, "QV.NR.DragExchange")
        .Property("index", &DragExchange::index)
        .Property("moveTime", &DragExchange::moveTime)
        .Property("dragMgr", &DragExchange::dragMgr)
        .Method("SetExchangedAction", &DragExchange::SetExchangedAction)
        .Method("OnBeginDrag", &DragExchange::OnBeginDrag)
        .Method("OnDrag", &DragExchange::OnDrag)
        .Method("OnEndDrag", &DragExchange::OnEndDrag)
        .Method("MoveToPos", &DragExchange::MoveToPos)
        .Method("IsContainsPoint", &DragExchange::IsContainsPoint);
    binding::ClassBinder<DragExchangeManager>(env, "QV.NR.DragExchangeManager")
        .Property("draging", &DragExchangeManager::draging)
        .Method("GetExchangeNode", &DragExchangeManager::GetExchangeNode);

    // The end-of-drag callback goes in through a setter method, unlike TouchBox further down,
    // whose onDragCallback is bound as a field.
    binding::ClassBinder<DragUI>(env, "QV.NR.DragUI")
        .Property("index", &DragUI::index)
        .Property("isOnDrag", &DragUI::isOnDrag)
        .Method("SetDragEndCallBack", &DragUI::SetDragEndCallBack)
        .Method("Close", &DragUI::Close)
        .Method("Open", &DragUI::Open)
        .Method("ResetPos", &DragUI::ResetPos)
        .Method("OnBeginDrag", &DragUI::OnBeginDrag)
        .Method("OnDrag", &DragUI::OnDrag)
        .Method("OnEndDrag", &DragUI::OnEndDrag);
    binding::ClassBinder<DropBox>(env, "QV.NR.DropBox").Property("dragUIs", &DropBox::dragUIs);

    binding::ClassBinder<TouchBox>(env, "QV.NR.TouchBox")
        .Property("onDragCallback", &TouchBox::onDragCallback)
        .Property("checkRadius", &TouchBox::checkRadius)
        .Property("type", &TouchBox::type)
        .Method("GetOffset", &TouchBox::GetOffset);

    using UIFramework::HoldButton;
    // The using-declaration shortens only the C++ side; the registered name keeps QV.UIFramework,
    // unlike the QV.NR classes above. HoldState is registered with its class so that scripts can
    // compare state with names. The list is written out by hand, so an enumerator added in C++ has
    // no name for scripts until it gets a row here.
    binding::ClassBinder<HoldButton>(env, "QV.UIFramework.HoldButton")
        .Property("holdTime", &HoldButton::holdTime)
        .Property("enableDebug", &HoldButton::enableDebug)
        .Property("state", &HoldButton::state)
        .Property("timer", &HoldButton::timer)
        .Method("OnPointerDown", &HoldButton::OnPointerDown)
        .Method("OnPointerUp", &HoldButton::OnPointerUp)
        .Enum<HoldButton::HoldState>("HoldState", {{"None", HoldButton::HoldState::None},
                                                   {"Down", HoldButton::HoldState::Down},
                                                   {"Hold", HoldButton::HoldState::Hold},
                                                   {"Click", HoldButton::HoldState::Click}});

    using UIFramework::DragEventTriggerListener;
    // The three Handle members are bound as fields and the other three as methods, so OnDragHandle
    // is a value to read or assign while OnDrag is something to call.
    binding::ClassBinder<DragEventTriggerListener>(env, "QV.UIFramework.DragEventTriggerListener")
        .Property("BeginDragHandle", &DragEventTriggerListener::BeginDragHandle)
        .Property("OnDragHandle", &DragEventTriggerListener::OnDragHandle)
        .Property("EndDragHandle", &DragEventTriggerListener::EndDragHandle)
        .Method("OnBeginDrag", &DragEventTriggerListener::OnBeginDrag)
        .Method("OnDrag", &DragEventTriggerListener::OnDrag)
        .Method("OnEndDrag", &DragEventTriggerListener::OnEndDrag);

    // No field is bound, so scripts work with the area through these three calls alone.
    binding::ClassBinder<BlockClickArea>(env, "QV.NR.BlockClickArea")
        .Method("SetBlockArea", &BlockClickArea::SetBlockArea)
        .Method("RemoveBlockArea", &BlockClickArea::RemoveBlockArea)
        .Method("IsBlocked", &BlockClickArea::IsBlocked);

    binding::ClassBinder<ButtomAnim>(env, "QV.NR.ButtomAnim")
        .Property("enterAnimName", &ButtomAnim::enterAnimName)
        .Property("exitAnimName", &ButtomAnim::exitAnimName)
        .Property("state", &ButtomAnim::state)
        .Method("PlayAnim", &ButtomAnim::PlayAnim)
        .Method("PlayEnterAnim", &ButtomAnim::PlayEnterAnim)
        .Method("PlayExitAnim", &ButtomAnim::PlayExitAnim)
        .Method("OnPointerEnter", &ButtomAnim::OnPointerEnter)
        .Method("OnPointerExit", &ButtomAnim::OnPointerExit)
        .Method("OnPointerDown", &ButtomAnim::OnPointerDown)
        .Method("OnPointerUp", &ButtomAnim::OnPointerUp);
}

}  // namespace QV::NR

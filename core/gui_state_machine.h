// TgoGuiStateMachineSm: the GUI flow of the dialog, 29 states over the
// state-machine core. Its owner (TgoGuiStateMachineInterface) supplies every
// guard and action; the dialog controller raises the transitions on the UI
// thread through TgoGuiStateMachineContext, one at a time. Actions never
// raise a transition themselves: what they cause comes back later through
// the controller's deferred dispatch; only a pop raises its follow-up.
//
// The state objects are module globals (StartGuiStateMachineGlobals); all
// contexts share them and they hold no per-context data.
#pragma once

#include <cstdint>

#include "common/destination.h"
#include "common/result.h"
#include "common/state_machine.h"
#include "core/dialog_records.h"
#include "core/gui_state_machine_interface.h"
#include "core/message_param.h"

namespace core {

// Declared ahead because every operation of the state class takes the context by reference, while
// the context's own methods call into the state class and need it complete. The state class
// therefore has to come first, and its inline bodies can pass the context on but cannot use its
// members.
class TgoGuiStateMachineContext;

// The abstract state class: Entry, Exit, one operation per transition in
// ascending byte order of the names (every one calls Default), Default.
class TgoGuiStateMachineState : public common::SmState {
  public:
    using SmState::SmState;

    // Entry and Exit have empty bodies of their own and, unlike the transitions below, do not go
    // through Default. A state that overrides Default to catch unhandled transitions therefore
    // does not see its entry or exit there.
    virtual void Entry(TgoGuiStateMachineContext& c) { (void)c; }
    virtual void Exit(TgoGuiStateMachineContext& c) { (void)c; }

    // The base version of a transition discards its arguments and calls Default on the same
    // object. Default is virtual too, so a state can override single operations for the
    // transitions it handles and Default for all the rest. An override replaces this body, so
    // Default no longer runs for that transition unless the override calls it.
    virtual void Abort(TgoGuiStateMachineContext& c) { Default(c); }
    // An override must repeat the parameter list exactly, const and reference included. Otherwise
    // it declares a separate function, the context goes on calling this one, and the transition
    // ends in Default. Writing override on the state's method turns such a mismatch into a compile
    // error.
    virtual void Accept(TgoGuiStateMachineContext& c, const MessageParam&) { Default(c); }
    virtual void AddDestination(TgoGuiStateMachineContext& c, const common::Destination&) {
        Default(c);
    }
    virtual void AllDestinationSendPossible(TgoGuiStateMachineContext& c) { Default(c); }
    // For example, Back(3) on the context calls this operation with 3 on the state. If the state
    // does not override it, the 3 is dropped here, Default runs, and with the base Default nothing
    // changes.
    virtual void Back(TgoGuiStateMachineContext& c, int32_t) { Default(c); }
    virtual void Cancel(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void Canceled(TgoGuiStateMachineContext& c) { Default(c); }
    // The integers are the selection and then its kind, the order in which the owner's
    // OpenInvitationConfirmGui takes them as well. Both are int32_t, so the compiler cannot notice
    // a swap.
    virtual void Confirm(TgoGuiStateMachineContext& c, int32_t, int32_t, const MessageParam&) {
        Default(c);
    }
    virtual void ConfirmClose(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void Delete(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void DeleteDestination(TgoGuiStateMachineContext& c) { Default(c); }
    // The transitions that report an error share this shape: a kind, then a Result by reference.
    // The Result belongs to the caller, so a state that needs it after returning has to copy the
    // parts it wants, for instance through the owner's separate setters for error kind, code and
    // text.
    virtual void DestinationCheckFailed(TgoGuiStateMachineContext& c, int32_t,
                                        const common::Result&) {
        Default(c);
    }
    virtual void Entered(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void ErrorOccurred(TgoGuiStateMachineContext& c, int32_t, const common::Result&) {
        Default(c);
    }
    virtual void GameLoadPossible(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void GetDataCanceled(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void GetDataStart(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void GetDataSucceeded(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void GetWubMailRequestFailed(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void InputFromFriendList(TgoGuiStateMachineContext& c, const MessageParam&) {
        Default(c);
    }
    virtual void InputFromLogList(TgoGuiStateMachineContext& c, const MessageParam&) {
        Default(c);
    }
    virtual void InvalidDestination(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void InvalidFileTapped(TgoGuiStateMachineContext& c, int32_t, const common::Result&) {
        Default(c);
    }
    virtual void ListCancel(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void MaxDestinationError(TgoGuiStateMachineContext& c, int32_t,
                                     const common::Result&) {
        Default(c);
    }
    virtual void MsgTo(TgoGuiStateMachineContext& c, const MessageParam&) { Default(c); }
    virtual void MsgToCancel(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void MsgToOk(TgoGuiStateMachineContext& c, const MessageParam&) { Default(c); }
    // An action that wants this transition asks the owner with PostOpenGui and returns. Calling
    // the context's OpenGui from inside an action would nest one transition in another.
    virtual void OpenGui(TgoGuiStateMachineContext& c) { Default(c); }
    // The parameters come by value, unlike the message arguments of other transitions, so the
    // state works on its own copy and changes to it do not reach the caller.
    virtual void RequestStart(TgoGuiStateMachineContext& c, DialogParam) { Default(c); }
    virtual void Resume(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void SendCanceled(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void SendFailed(TgoGuiStateMachineContext& c, int32_t, const common::Result&) {
        Default(c);
    }
    virtual void SendMessageCanceled(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void SendSucceeded(TgoGuiStateMachineContext& c) { Default(c); }
    // The counterpart of the owner's PostSendWaitSucceeded: the state that posts it must leave the
    // machine in a state that overrides this operation, or the notification ends in Default.
    virtual void SendWaitSucceeded(TgoGuiStateMachineContext& c) { Default(c); }
    virtual void Submit(TgoGuiStateMachineContext& c, const MessageParam&) { Default(c); }
    virtual void Unload(TgoGuiStateMachineContext& c) { Default(c); }
    // The request is an untyped pointer, so the type a state casts it to must be the one the
    // raiser passed. Nothing here can check that.
    virtual void WakeUp_Data(TgoGuiStateMachineContext& c, const void*) { Default(c); }
    virtual void WakeUp_List(TgoGuiStateMachineContext& c, const char*) { Default(c); }
    virtual void WakeUp_Send(TgoGuiStateMachineContext& c, uint32_t, int32_t, int32_t) {
        Default(c);
    }

    // The end of the chain for a transition that a state does not handle. It returns without
    // touching the context, so the transition has no effect and this body reports nothing.
    virtual void Default(TgoGuiStateMachineContext& c) { (void)c; }
};

// The state objects, by name, in id order (0 Idle ... 28 GetDataCancel).
struct TgoGuiStateMachineSm {
    // The declaration order carries the ids: counting from Idle at 0, SendWaiting is 3,
    // InvitationConfirm is 9 and Sending is 16. A state inserted in the middle shifts the ids of
    // those after it, so the build order and any stored id must follow.
    static TgoGuiStateMachineState& Idle();
    static TgoGuiStateMachineState& SendDispatch();
    static TgoGuiStateMachineState& DestinationFailed();
    static TgoGuiStateMachineState& SendWaiting();
    static TgoGuiStateMachineState& SendErrorExit();
    static TgoGuiStateMachineState& MsgToFixedDestination();
    static TgoGuiStateMachineState& MsgToInputDestination();
    static TgoGuiStateMachineState& LogList();
    static TgoGuiStateMachineState& FriendList();
    static TgoGuiStateMachineState& InvitationConfirm();
    static TgoGuiStateMachineState& GameLoadCheck();
    // This is the state; the transition of the same name is an operation of the state class and a
    // method of the context. Their scopes keep them apart, and the same holds for
    // MaxDestinationError below.
    static TgoGuiStateMachineState& Unload();
    static TgoGuiStateMachineState& FixedDestination();
    static TgoGuiStateMachineState& SendCancel();
    static TgoGuiStateMachineState& SendCheck();
    static TgoGuiStateMachineState& SendCanceling();
    static TgoGuiStateMachineState& Sending();
    static TgoGuiStateMachineState& SendErrorEnd();
    static TgoGuiStateMachineState& InputDestination();
    static TgoGuiStateMachineState& MaxDestinationError();
    static TgoGuiStateMachineState& DestinationCheck();
    static TgoGuiStateMachineState& InvitationList();
    static TgoGuiStateMachineState& LIstErrorExit();
    static TgoGuiStateMachineState& InvalidFile();
    static TgoGuiStateMachineState& ListErrorEnd();
    static TgoGuiStateMachineState& InvitationGetData();
    static TgoGuiStateMachineState& GetMessageData();
    static TgoGuiStateMachineState& GetDataErrorExit();
    static TgoGuiStateMachineState& GetDataCancel();

    // One more than the highest id, so valid ids run from 0 to 28. It must grow with the list of
    // accessors above.
    static constexpr int32_t kStateCount = 29;
    // The state of an id, or null.
    static TgoGuiStateMachineState* ById(int32_t id);
};

// Builds the 29 state objects in id order, each with its destruction
// registered for module stop. 0 or the first failure.
[[nodiscard]] int32_t StartGuiStateMachineGlobals();

// Ties one owner to the shared states and gives the controller one method per transition. The
// one-argument constructor already takes a reference to Idle, so StartGuiStateMachineGlobals must
// have succeeded before a context is built. The owner is also held by the base from a reference,
// so it should outlive the context.
class TgoGuiStateMachineContext
    : public common::SmContextOf<TgoGuiStateMachineContext, TgoGuiStateMachineState,
                                 TgoGuiStateMachineInterface> {
  public:
    // Starts in Idle (no Entry runs) with an empty stack.
    explicit TgoGuiStateMachineContext(TgoGuiStateMachineInterface& owner)
        : SmContextOf(owner, TgoGuiStateMachineSm::Idle()) {}
    // Starts in another state (tests).
    TgoGuiStateMachineContext(TgoGuiStateMachineInterface& owner, TgoGuiStateMachineState& start)
        : SmContextOf(owner, start) {}

    // The pattern of the methods below: Raise gets the transition's name and a lambda that calls
    // the operation of that name on the state handed to it. The lambda captures by reference, so
    // it is valid only until this method returns and must not be kept for later. A new transition
    // needs the operation, this method and the literal to agree by hand.
    void Abort() {
        Raise("Abort", [&](TgoGuiStateMachineState& s) { s.Abort(*this); });
    }
    void Accept(const MessageParam& m) {
        Raise("Accept", [&](TgoGuiStateMachineState& s) { s.Accept(*this, m); });
    }
    void AddDestination(const common::Destination& d) {
        Raise("AddDestination", [&](TgoGuiStateMachineState& s) { s.AddDestination(*this, d); });
    }
    void AllDestinationSendPossible() {
        Raise("AllDestinationSendPossible",
              [&](TgoGuiStateMachineState& s) { s.AllDestinationSendPossible(*this); });
    }
    void Back(int32_t position) {
        Raise("Back", [&](TgoGuiStateMachineState& s) { s.Back(*this, position); });
    }
    void Cancel() {
        Raise("Cancel", [&](TgoGuiStateMachineState& s) { s.Cancel(*this); });
    }
    void Canceled() {
        Raise("Canceled", [&](TgoGuiStateMachineState& s) { s.Canceled(*this); });
    }
    // The argument order matches the state's operation, with the context put in front: Confirm(2,
    // 1, m) becomes s.Confirm(*this, 2, 1, m).
    void Confirm(int32_t selection, int32_t kind, const MessageParam& m) {
        Raise("Confirm",
              [&](TgoGuiStateMachineState& s) { s.Confirm(*this, selection, kind, m); });
    }
    void ConfirmClose() {
        Raise("ConfirmClose", [&](TgoGuiStateMachineState& s) { s.ConfirmClose(*this); });
    }
    void Delete() {
        Raise("Delete", [&](TgoGuiStateMachineState& s) { s.Delete(*this); });
    }
    void DeleteDestination() {
        Raise("DeleteDestination",
              [&](TgoGuiStateMachineState& s) { s.DeleteDestination(*this); });
    }
    // The Result travels by reference through the lambda to the state without a copy, so a
    // temporary passed by the caller lives long enough for the call but not beyond it.
    void DestinationCheckFailed(int32_t kind, const common::Result& r) {
        Raise("DestinationCheckFailed",
              [&](TgoGuiStateMachineState& s) { s.DestinationCheckFailed(*this, kind, r); });
    }
    void Entered() {
        Raise("Entered", [&](TgoGuiStateMachineState& s) { s.Entered(*this); });
    }
    void ErrorOccurred(int32_t kind, const common::Result& r) {
        Raise("ErrorOccurred",
              [&](TgoGuiStateMachineState& s) { s.ErrorOccurred(*this, kind, r); });
    }
    void GameLoadPossible() {
        Raise("GameLoadPossible", [&](TgoGuiStateMachineState& s) { s.GameLoadPossible(*this); });
    }
    void GetDataCanceled() {
        Raise("GetDataCanceled", [&](TgoGuiStateMachineState& s) { s.GetDataCanceled(*this); });
    }
    void GetDataStart() {
        Raise("GetDataStart", [&](TgoGuiStateMachineState& s) { s.GetDataStart(*this); });
    }
    void GetDataSucceeded() {
        Raise("GetDataSucceeded", [&](TgoGuiStateMachineState& s) { s.GetDataSucceeded(*this); });
    }
    void GetWubMailRequestFailed() {
        Raise("GetWubMailRequestFailed",
              [&](TgoGuiStateMachineState& s) { s.GetWubMailRequestFailed(*this); });
    }
    void InputFromFriendList(const MessageParam& m) {
        Raise("InputFromFriendList",
              [&](TgoGuiStateMachineState& s) { s.InputFromFriendList(*this, m); });
    }
    void InputFromLogList(const MessageParam& m) {
        Raise("InputFromLogList",
              [&](TgoGuiStateMachineState& s) { s.InputFromLogList(*this, m); });
    }
    void InvalidDestination() {
        Raise("InvalidDestination",
              [&](TgoGuiStateMachineState& s) { s.InvalidDestination(*this); });
    }
    void InvalidFileTapped(int32_t kind, const common::Result& r) {
        Raise("InvalidFileTapped",
              [&](TgoGuiStateMachineState& s) { s.InvalidFileTapped(*this, kind, r); });
    }
    void ListCancel() {
        Raise("ListCancel", [&](TgoGuiStateMachineState& s) { s.ListCancel(*this); });
    }
    void MaxDestinationError(int32_t kind, const common::Result& r) {
        Raise("MaxDestinationError",
              [&](TgoGuiStateMachineState& s) { s.MaxDestinationError(*this, kind, r); });
    }
    void MsgTo(const MessageParam& m) {
        Raise("MsgTo", [&](TgoGuiStateMachineState& s) { s.MsgTo(*this, m); });
    }
    void MsgToCancel() {
        Raise("MsgToCancel", [&](TgoGuiStateMachineState& s) { s.MsgToCancel(*this); });
    }
    void MsgToOk(const MessageParam& m) {
        Raise("MsgToOk", [&](TgoGuiStateMachineState& s) { s.MsgToOk(*this, m); });
    }
    void OpenGui() {
        Raise("OpenGui", [&](TgoGuiStateMachineState& s) { s.OpenGui(*this); });
    }
    // The parameter is already a copy of the caller's, and the call inside the lambda copies it
    // once more for the state.
    void RequestStart(DialogParam parameters) {
        Raise("RequestStart", [&](TgoGuiStateMachineState& s) { s.RequestStart(*this, parameters); });
    }
    void Resume() {
        Raise("Resume", [&](TgoGuiStateMachineState& s) { s.Resume(*this); });
    }
    void SendCanceled() {
        Raise("SendCanceled", [&](TgoGuiStateMachineState& s) { s.SendCanceled(*this); });
    }
    void SendFailed(int32_t kind, const common::Result& r) {
        Raise("SendFailed", [&](TgoGuiStateMachineState& s) { s.SendFailed(*this, kind, r); });
    }
    void SendMessageCanceled() {
        Raise("SendMessageCanceled",
              [&](TgoGuiStateMachineState& s) { s.SendMessageCanceled(*this); });
    }
    void SendSucceeded() {
        Raise("SendSucceeded", [&](TgoGuiStateMachineState& s) { s.SendSucceeded(*this); });
    }
    void SendWaitSucceeded() {
        Raise("SendWaitSucceeded",
              [&](TgoGuiStateMachineState& s) { s.SendWaitSucceeded(*this); });
    }
    void Submit(const MessageParam& m) {
        Raise("Submit", [&](TgoGuiStateMachineState& s) { s.Submit(*this, m); });
    }
    void Unload() {
        Raise("Unload", [&](TgoGuiStateMachineState& s) { s.Unload(*this); });
    }
    // The pointer is forwarded as it is, null included, with no copy and no change of ownership.
    // What it points to must stay alive for as long as the state uses it.
    void WakeUp_Data(const void* request) {
        Raise("WakeUp_Data", [&](TgoGuiStateMachineState& s) { s.WakeUp_Data(*this, request); });
    }
    // Only the pointer is passed on, not the characters, so a state that keeps the key past the
    // call needs its own copy of the text.
    void WakeUp_List(const char* key) {
        Raise("WakeUp_List", [&](TgoGuiStateMachineState& s) { s.WakeUp_List(*this, key); });
    }
    // The count is unsigned while the other two are signed: a caller passing -1 as the count would
    // deliver 4294967295. Option and status share a type, so only their position tells them apart.
    void WakeUp_Send(uint32_t count, int32_t option, int32_t status) {
        Raise("WakeUp_Send",
              [&](TgoGuiStateMachineState& s) { s.WakeUp_Send(*this, count, option, status); });
    }
};

}  // namespace core

// What every session job machine (SyncMessage, GetMessagesInfo, GetMessage,
// GetMessageDetail, GetNewInvite) shares, written once over the pattern of
// mailer/job_machine_pattern.h: the abstract state with the pattern's
// triggers, the context that raises them, and the states whose transitions
// are the pattern's own, so that each machine's file holds its table and its
// own states only.
//
// A machine describes itself to the templates by a traits class M:
//   M::State, M::Context, M::Actions   its classes;
//   M::Started()                       Idle's "Start" target;
//   M::Opening()                       the session-opening state;
//   M::OnCacheOnly(), M::OnServer()    the targets of the two connections;
//   M::Closing(), M::CancelRequest(), M::End();
//   M::kOpen, M::kClose                the actions that start and stop the
//                                      session (entry actions of Opening and
//                                      Closing).
// The actions class has CancelRequest and End.
//
// The pattern's transitions (status in brackets):
//   Idle            Start -> Started; Cancel -> CancelRequest
//   Opening         Account_Busy -> itself (the request again);
//                   Cancel -> CancelRequest; Connection_CacheOnly [1] ->
//                   OnCacheOnly; Connection_Server [0] -> OnServer;
//                   Reply_Ng [-2] -> End; Request_Ng [-1] -> End
//   posting state   Cancel -> CancelRequest; Reply_Ok -> its next;
//                   Reply_Ng [-2] -> Closing; Request_Ng [-1] -> Closing
//   working state   Reply_Ok -> its next; Reply_Ng [-2] -> Closing (its work
//                   is done within its entry action, so "Cancel" is ignored)
//   Closing         End -> End; Reply_Ng [-2] -> End; Request_Ng [-1] -> End
//   CancelRequest   End [-3] -> End; Stop [-3] -> Closing
//   End             none
#pragma once

#include <cstdint>

#include "common/state_machine.h"
#include "mailer/job_machine_pattern.h"
#include "mailer/mailer_proxy_interface.h"

namespace mailer {

// The abstract state of a session machine: Entry, Exit and every trigger do
// nothing but Default, which ignores it. Triggers in alphabetical order of
// their names; a machine's own state class adds its further triggers.
template <class Context>
class TgoSessionState : public common::SmState {
  public:
    using SmState::SmState;

    virtual void Entry(Context& context) { (void)context; }
    virtual void Exit(Context& context) { (void)context; }
    virtual void AccountBusy(Context& context) { Default(context); }
    virtual void Cancel(Context& context) { Default(context); }
    virtual void ConnectionCacheOnly(Context& context) { Default(context); }
    virtual void ConnectionServer(Context& context) { Default(context); }
    virtual void End(Context& context) { Default(context); }
    virtual void ReplyNg(Context& context) { Default(context); }
    virtual void ReplyOk(Context& context) { Default(context); }
    virtual void RequestNg(Context& context) { Default(context); }
    virtual void Start(Context& context) { Default(context); }
    virtual void Stop(Context& context) { Default(context); }
    virtual void Default(Context& context) { (void)context; }
};

// The context of a session machine: raises the pattern's triggers by their
// names; in Idle at construction.
template <class Context, class State, class Actions>
class TgoSessionContext : public common::SmContextOf<Context, State, Actions>,
                          public TgoSessionMachine {
  public:
    TgoSessionContext(Actions& owner, State& idle, State& cancelRequest)
        : common::SmContextOf<Context, State, Actions>(owner, idle),
          cancelRequest_(&cancelRequest) {}

    void AccountBusy() override { Fire("Account_Busy", &State::AccountBusy); }
    void Cancel() override { Fire("Cancel", &State::Cancel); }
    void ConnectionCacheOnly() override {
        Fire("Connection_CacheOnly", &State::ConnectionCacheOnly);
    }
    void ConnectionServer() override { Fire("Connection_Server", &State::ConnectionServer); }
    void End() override { Fire("End", &State::End); }
    void ReplyNg() override { Fire("Reply_Ng", &State::ReplyNg); }
    void ReplyOk() override { Fire("Reply_Ok", &State::ReplyOk); }
    void RequestNg() override { Fire("Request_Ng", &State::RequestNg); }
    void Start() override { Fire("Start", &State::Start); }
    void Stop() override { Fire("Stop", &State::Stop); }
    bool IsInCancelRequest() const override { return &this->GetState() == cancelRequest_; }

  protected:
    void Fire(const char* name, void (State::*trigger)(Context&)) {
        this->Raise(name, [&](State& state) { (state.*trigger)(static_cast<Context&>(*this)); });
    }

  private:
    State* cancelRequest_;
};

template <class M>
class TgoIdleStateOf : public M::State {
  public:
    using M::State::State;
    void Start(typename M::Context& c) override { common::SmExternal(c, M::Started()); }
    void Cancel(typename M::Context& c) override { common::SmExternal(c, M::CancelRequest()); }
};

template <class M>
class TgoOpeningStateOf : public M::State {
  public:
    using M::State::State;
    void Entry(typename M::Context& c) override { (c.GetOwner().*M::kOpen)(); }
    void AccountBusy(typename M::Context& c) override { common::SmExternal(c, M::Opening()); }
    void Cancel(typename M::Context& c) override { common::SmExternal(c, M::CancelRequest()); }
    void ConnectionCacheOnly(typename M::Context& c) override {
        SmExternalWithStatus(c, M::OnCacheOnly(), kJobResultCacheOnly);
    }
    void ConnectionServer(typename M::Context& c) override {
        SmExternalWithStatus(c, M::OnServer(), kJobResultOk);
    }
    void ReplyNg(typename M::Context& c) override {
        SmExternalWithStatus(c, M::End(), kJobResultReplyNg);
    }
    void RequestNg(typename M::Context& c) override {
        SmExternalWithStatus(c, M::End(), kJobResultRequestNg);
    }
};

// A working state whose entry action issues a posted request.
template <class M, void (M::Actions::*Action)(), typename M::State& (*Next)()>
class TgoPostingStateOf : public M::State {
  public:
    using M::State::State;
    void Entry(typename M::Context& c) override { (c.GetOwner().*Action)(); }
    void Cancel(typename M::Context& c) override { common::SmExternal(c, M::CancelRequest()); }
    void ReplyOk(typename M::Context& c) override { common::SmExternal(c, Next()); }
    void ReplyNg(typename M::Context& c) override {
        SmExternalWithStatus(c, M::Closing(), kJobResultReplyNg);
    }
    void RequestNg(typename M::Context& c) override {
        SmExternalWithStatus(c, M::Closing(), kJobResultRequestNg);
    }
};

// A working state whose entry action does its work with synchronous calls
// and posts Reply_Ok or Reply_Ng itself.
template <class M, void (M::Actions::*Action)(), typename M::State& (*Next)()>
class TgoWorkingStateOf : public M::State {
  public:
    using M::State::State;
    void Entry(typename M::Context& c) override { (c.GetOwner().*Action)(); }
    void ReplyOk(typename M::Context& c) override { common::SmExternal(c, Next()); }
    void ReplyNg(typename M::Context& c) override {
        SmExternalWithStatus(c, M::Closing(), kJobResultReplyNg);
    }
};

template <class M>
class TgoClosingStateOf : public M::State {
  public:
    using M::State::State;
    void Entry(typename M::Context& c) override { (c.GetOwner().*M::kClose)(); }
    void End(typename M::Context& c) override { common::SmExternal(c, M::End()); }
    void ReplyNg(typename M::Context& c) override {
        SmExternalWithStatus(c, M::End(), kJobResultReplyNg);
    }
    void RequestNg(typename M::Context& c) override {
        SmExternalWithStatus(c, M::End(), kJobResultRequestNg);
    }
};

template <class M>
class TgoCancelRequestStateOf : public M::State {
  public:
    using M::State::State;
    void Entry(typename M::Context& c) override { c.GetOwner().CancelRequest(); }
    void End(typename M::Context& c) override {
        SmExternalWithStatus(c, M::End(), kJobResultCancelled);
    }
    void Stop(typename M::Context& c) override {
        SmExternalWithStatus(c, M::Closing(), kJobResultCancelled);
    }
};

template <class M>
class TgoEndStateOf : public M::State {
  public:
    using M::State::State;
    void Entry(typename M::Context& c) override { c.GetOwner().End(); }
};

}  // namespace mailer

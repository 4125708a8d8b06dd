#pragma once

// Internal to the database layer: the client library's entry points and the two habits every
// call into it shares (an error becomes a DatabaseError; a handle is ended on the server or at
// least let go). Nothing outside platform/db includes this.

#include "platform/Error.h"
#include "platform/db/EngineMessages.h"

#include <firebird/Interface.h>

#include <memory>

namespace ib_detail {

Firebird::IMaster* master();
Firebird::IUtil* util();

// A status vector for one call; throws FbException on error.
class Status {
public:
    Status() : status_(master()->getStatus()), wrapper_(status_) { }
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    Firebird::IStatus* status_;
    Firebird::ThrowStatusWrapper wrapper_;
};

// The client library's error as our exception: its codes, and the server's own text after a
// Portuguese explanation of the failures the operator can act on (of the attach to target, when
// given).
[[noreturn]] void raise(const Firebird::FbException& error, const AttachTarget* target = nullptr);

// The thread's status for call(): making and disposing of one per call costs more than the
// calls around a statement's execution. An error is copied into the exception it throws, so a
// status cleared before each use serves nested calls too.
Firebird::ThrowStatusWrapper* threadStatus();

// Runs calls into the client library with one status; their error becomes a DatabaseError.
// f takes the ThrowStatusWrapper* to pass on; what it returns is returned.
template <typename F> decltype(auto) call(F&& f)
{
    try {
        Firebird::ThrowStatusWrapper* status = threadStatus();
        status->clearException();
        return f(status);
    } catch (const Firebird::FbException& error) {
        raise(error);
    }
}

// call() for an attach: its failure is explained with the file or server it aimed at.
template <typename F> decltype(auto) callAttaching(const AttachTarget& target, F&& f)
{
    try {
        Status status;
        return f(&status);
    } catch (const Firebird::FbException& error) {
        raise(error, &target);
    }
}

// Runs a call that must not throw (clean-up on an error path).
template <typename F> void quietly(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

// Ends an interface on the server (free, close, detach, roll back) through end(handle, status).
// A successful end releases the local object itself; when the end fails, the local object is
// released all the same. The pointer is null afterwards. Never throws.
template <typename Interface, typename End> void endOrRelease(Interface*& handle, End end) noexcept
{
    if (!handle)
        return;
    try {
        Status status;
        end(handle, &status);
    } catch (...) {
        handle->release();
    }
    handle = nullptr;
}

// Parameter-block builders are disposed, not released.
struct Disposer {
    void operator()(Firebird::IDisposable* object) const noexcept { object->dispose(); }
};
using XpbBuilder = std::unique_ptr<Firebird::IXpbBuilder, Disposer>;
XpbBuilder newXpbBuilder(unsigned kind, Firebird::ThrowStatusWrapper* status);

}  // namespace ib_detail

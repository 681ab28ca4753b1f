#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <type_traits>
#include <utility>

// Qt 6.4's QFuture::then(context, f) reads the context's guard in the thread that finishes the
// future, racing the context's destruction in its own thread (a crash when a page closes while
// its query runs). Continuations therefore run in the application object, and whileAlive skips
// one whose context has gone, checked in the context's own thread:
//     future.then(qApp, whileAlive(this, [this](const Result<int> &r) { ... }));
// A skipped continuation gives a default value to any continuation after it.
namespace WhileAliveDetail {

template<typename M>
struct Call;
template<typename R, typename C, typename... A>
struct Call<R (C::*)(A...) const> {
    template<typename F>
    static auto guard(QPointer<QObject> context, F f)
    {
        return [context, f = std::move(f)](A... args) mutable -> R {
            if (!context) {
                if constexpr (std::is_void_v<R>)
                    return;
                else
                    return R{};
            }
            return f(std::forward<A>(args)...);
        };
    }
};
// A mutable lambda.
template<typename R, typename C, typename... A>
struct Call<R (C::*)(A...)> : Call<R (C::*)(A...) const> {};

} // namespace WhileAliveDetail

template<typename F>
auto whileAlive(const QObject *context, F &&f)
{
    using Fn = std::decay_t<F>;
    return WhileAliveDetail::Call<decltype(&Fn::operator())>::guard(QPointer<QObject>(const_cast<QObject *>(context)),
                                                                      Fn(std::forward<F>(f)));
}

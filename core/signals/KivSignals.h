// Typed signals for the plug-in's own events: a signal calls the slots connected to it in the order of
// connection; receivers derive from Trackable, so destroying either side ends the connection.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

/** Stands, in the argument list of connectWithArgs, for the N-th argument of the emission (N from 1). */
template <int N>
struct ArgPlaceholder
{
    static_assert(N >= 1, "emission arguments are numbered from 1");
};

template <int N>
struct std::is_placeholder<ArgPlaceholder<N>> : std::integral_constant<int, N>
{
};

namespace KivSignals
{

namespace Lib
{

/** The handle of one connection; destroying or disconnecting it removes the slot from its signal. */
class ConnectionBase
{
public:
    virtual ~ConnectionBase() = default;
    virtual void Disconnect() = 0;
    /** False once disconnected: by its receiver's end or by Disconnect. */
    virtual bool isConnected() const noexcept = 0;
};

/** Collects slot results; signals without a result have nothing to collect. */
template <typename Result>
struct CollectorDefault;

template <>
struct CollectorDefault<void>
{
    using CollectorResult = void;
};

template <typename Collector, typename Signature>
struct CollectorInvocation;

/** Calls one slot on behalf of a signal whose slots return nothing. */
template <typename... Args>
struct CollectorInvocation<CollectorDefault<void>, void(Args...)>
{
    template <typename Slot, typename... CallArgs>
    static void invoke(Slot& slot, CallArgs&&... args)
    {
        slot(std::forward<CallArgs>(args)...);
    }
};

template <typename Signature, typename Collector>
class ProtoSignal;

template <typename Signature>
struct SignatureTraits;

template <typename R, typename... Args>
struct SignatureTraits<R(Args...)>
{
    using Result = R;
};

/** The emitting part of a signal: a circular, doubly linked ring of slot links behind an empty head.

    Links are reference counted so that an emission can keep the link it stands on alive while its slot
    runs, even when that slot disconnects itself, disconnects its neighbours or destroys its receiver. A
    link that leaves the ring while still referenced keeps a reference on its former successor, so an
    emission standing on it can always move on. */
template <typename... Args, typename Collector>
class ProtoSignal<void(Args...), Collector> : private CollectorInvocation<Collector, void(Args...)>
{
public:
    using Slot = std::function<void(Args...)>;

    struct SignalLink
    {
        SignalLink* next = nullptr;
        SignalLink* prev = nullptr;
        Slot slot;
        int32_t refCount = 1;
        // Slot calls in progress on this link; its callable is not destroyed while one runs.
        int32_t running = 0;
        bool linked = true;
        // The former successor, referenced while this link is out of the ring but still alive.
        SignalLink* heldSuccessor = nullptr;

        explicit SignalLink(Slot s) : slot(std::move(s)) {}

        void incref() noexcept { ++refCount; }

        void decref() noexcept
        {
            // Releasing a link may release the chain of removed links it kept alive; walk it in a loop.
            SignalLink* link = this;
            while (link != nullptr && --link->refCount == 0)
            {
                SignalLink* held = link->heldSuccessor;
                delete link;
                link = held;
            }
        }

        uintptr_t identifier() const noexcept { return reinterpret_cast<uintptr_t>(this); }

        /** Takes this link out of the ring and gives up the ring's reference on it. */
        void unlink() noexcept
        {
            if (running == 0)
                slot = nullptr;
            if (next != nullptr)
                next->prev = prev;
            if (prev != nullptr)
                prev->next = next;
            linked = false;
            if (refCount > 1 && next != nullptr)
            {
                heldSuccessor = next;
                next->incref();
            }
            decref();
        }

        /** Called on the head: removes the slot link with this identifier. */
        bool remove_sibling(uintptr_t id) noexcept
        {
            for (SignalLink* link = next != nullptr ? next : this; link != this; link = link->next)
            {
                if (link->identifier() == id)
                {
                    link->unlink();
                    return true;
                }
            }
            return false;
        }
    };

    ProtoSignal() = default;
    ProtoSignal(const ProtoSignal&) = delete;
    ProtoSignal& operator=(const ProtoSignal&) = delete;

    ~ProtoSignal()
    {
        if (mRing == nullptr)
            return;
        while (mRing->next != mRing)
            mRing->next->unlink();
        mRing->decref();
        mRing->decref();
    }

    /** Calls every slot, oldest connection first. Allocates nothing. */
    void operator()(Args... args) const
    {
        SignalLink* const head = mRing;
        if (head == nullptr)
            return;

        // The walk holds one reference on the link it stands on.
        struct Cursor
        {
            SignalLink* link;
            ~Cursor() { link->decref(); }
        } cursor{head};
        head->incref();

        for (;;)
        {
            SignalLink* link = cursor.link;
            if (link->linked && link->slot)
            {
                struct RunningGuard
                {
                    SignalLink* link;
                    ~RunningGuard()
                    {
                        if (--link->running == 0 && !link->linked)
                            link->slot = nullptr;
                    }
                } guard{link};
                ++link->running;
                this->invoke(link->slot, args...);
            }
            SignalLink* successor = link->next;
            if (successor == mRing)
                return;
            successor->incref();
            cursor.link = successor;
            link->decref();
        }
    }

protected:
    SignalLink* mRing = nullptr;

    /** Appends a slot link just before the head, creating the ring on first use. */
    SignalLink* addLink(Slot slot)
    {
        if (mRing == nullptr)
        {
            mRing = new SignalLink(Slot{});
            mRing->refCount = 2;
            mRing->next = mRing;
            mRing->prev = mRing;
        }
        auto* link = new SignalLink(std::move(slot));
        link->prev = mRing->prev;
        link->next = mRing;
        mRing->prev->next = link;
        mRing->prev = link;
        return link;
    }
};

/** One connection: the address of its signal's ring head and the identifier of its link. */
template <typename Signature, typename Collector>
class Connection final : public ConnectionBase
{
public:
    using Link = typename ProtoSignal<Signature, Collector>::SignalLink;

    Connection(Link** ringAddress, uintptr_t linkId) noexcept : mRingAddress(ringAddress), mLinkId(linkId) {}
    ~Connection() override { Disconnect(); }

    void Disconnect() override
    {
        if (mRingAddress != nullptr && *mRingAddress != nullptr)
            (*mRingAddress)->remove_sibling(mLinkId);
        mRingAddress = nullptr;
    }

    bool isConnected() const noexcept override { return mRingAddress != nullptr; }

private:
    Link** mRingAddress;
    uintptr_t mLinkId;
};

} // namespace Lib

/** Base of every receiver: destroying it cuts all connections made to it. */
class Trackable
{
public:
    Trackable() = default;
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;

    virtual ~Trackable()
    {
        for (auto& weak : mConnections)
            if (auto connection = weak.lock())
                connection->Disconnect();
    }

    void AddConnection(std::weak_ptr<Lib::ConnectionBase> connection) { mConnections.push_back(std::move(connection)); }

private:
    std::vector<std::weak_ptr<Lib::ConnectionBase>> mConnections;
};

/** A signal over a call signature such as void(bool, bool).

    Slots are member functions of Trackable receivers, connected with connectWithArgs. Emission is
    synchronous on the emitting thread, takes no lock and allocates nothing; a signal is used by one
    thread at a time. A slot may disconnect itself or others, connect new slots (they run later in the
    same emission) or destroy its receiver while the signal is emitting. */
template <typename Signature, typename Collector = Lib::CollectorDefault<typename Lib::SignatureTraits<Signature>::Result>>
class Signal : public Lib::ProtoSignal<Signature, Collector>
{
    using Base = Lib::ProtoSignal<Signature, Collector>;
    using ConnectionType = Lib::Connection<Signature, Collector>;

public:
    Signal() = default;

    virtual ~Signal()
    {
        while (!mConnections.empty())
            mConnections.pop_back();
    }

    /** Connects a member function of a receiver. Each bound value is either a fixed value, copied into
        the slot, or an ArgPlaceholder<N> (or std::placeholders::_N) for the N-th emitted argument.
        With nothing bound the member function is called without arguments. */
    template <typename Method, typename Receiver, typename... Bound>
    void connectWithArgs(Method method, Receiver* receiver, Bound&&... bound)
    {
        static_assert(std::is_base_of_v<Trackable, Receiver>, "receivers derive from KivSignals::Trackable");
        typename Base::Slot slot = std::bind(method, receiver, std::forward<Bound>(bound)...);
        auto* link = this->addLink(std::move(slot));
        std::shared_ptr<ConnectionType> connection;
        try
        {
            connection = std::make_shared<ConnectionType>(&this->mRing, link->identifier());
            makeRoomForOneMore();
        }
        catch (...)
        {
            if (connection)
                connection->Disconnect();
            else
                this->mRing->remove_sibling(link->identifier());
            throw;
        }
        static_cast<Trackable*>(receiver)->AddConnection(connection);
        mConnections.push_back(std::move(connection));
    }

    /** The connections the signal holds: the live ones and those ended since the list was last
        full, so at most about twice the most that were ever live at once. */
    std::size_t heldConnections() const noexcept { return mConnections.size(); }

private:
    /** Room for one more connection, so that adding it cannot throw. A signal that outlives its
        receivers (an editor's controls connect to the processor's signals each time a window
        opens) would otherwise keep every connection it ever made: ended ones go when the list is
        full, before it grows. */
    void makeRoomForOneMore()
    {
        if (mConnections.size() < mConnections.capacity())
            return;
        std::erase_if(mConnections, [](const auto& connection) { return !connection->isConnected(); });
        if (mConnections.size() == mConnections.capacity())
            mConnections.reserve(std::max<std::size_t>(8, mConnections.size() * 2));
    }

    // The signal is the only strong owner of its connections; disconnected ones stay here, inert,
    // until the list is next full.
    std::vector<std::shared_ptr<Lib::ConnectionBase>> mConnections;
};

} // namespace KivSignals

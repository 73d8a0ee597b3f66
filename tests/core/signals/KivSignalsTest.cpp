/*
 * Connects member functions of trackable receivers to signals and reads the order and arguments of
 * the calls from a shared log. The first tests cover argument binding and lifetimes between
 * emissions. Later ones let a slot connect, destroy or throw while its signal is still emitting.
 * The last two check that emitting allocates nothing and that a long-lived signal sheds
 * connections whose receivers are gone.
 */
#include "core/signals/KivSignals.h"

#include "core/support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

// Writes its name, followed by any argument, to the log on each call, so one comparison checks
// which slots ran, in what order and with what values. It holds the log by reference, so the log
// must be declared before it and outlive it.
struct Receiver : KivSignals::Trackable
{
    Receiver(Log& l, std::string n) : log(l), name(std::move(n)) {}
    void hit() { log.push_back(name); }
    void hitValue(int v) { log.push_back(name + std::to_string(v)); }
    void hitFlag(bool b) { log.push_back(name + (b ? "true" : "false")); }
    void hitPair(int a, int b) { log.push_back(name + std::to_string(a) + "," + std::to_string(b)); }
    void hitString(juce::String s) { log.push_back(name + s.toStdString()); }
    void appendToString(juce::String s)
    {
        // Changes its own parameter on purpose, so that a string shared between slots would show
        // up in the next receiver's entry.
        s << "!";
        log.push_back(name + s.toStdString());
    }

    Log& log;
    std::string name;
};

} // namespace

TEST(KivSignals, EmittingWithoutConnectionsDoesNothing)
{
    KivSignals::Signal<void(int)> signal;
    signal(3);
}

TEST(KivSignals, SlotsRunInConnectionOrderAtEveryEmission)
{
    Log log;
    Receiver a(log, "A"), b(log, "B"), c(log, "C");
    KivSignals::Signal<void()> signal;
    signal.connectWithArgs(&Receiver::hit, &a);
    signal.connectWithArgs(&Receiver::hit, &b);
    signal.connectWithArgs(&Receiver::hit, &c);
    signal();
    signal();
    EXPECT_EQ(log, (Log{"A", "B", "C", "A", "B", "C"}));
}

TEST(KivSignals, SameSlotConnectedTwiceRunsTwice)
{
    Log log;
    Receiver a(log, "A");
    KivSignals::Signal<void(int)> signal;
    // Connections are not merged: each call adds one, even for the same receiver and function.
    signal.connectWithArgs(&Receiver::hitValue, &a, ArgPlaceholder<1>{});
    signal.connectWithArgs(&Receiver::hitValue, &a, ArgPlaceholder<1>{});
    signal(7);
    EXPECT_EQ(log, (Log{"A7", "A7"}));
}

TEST(KivSignals, BoundValuesAndPlaceholders)
{
    Log log;
    Receiver r(log, "R");
    KivSignals::Signal<void()> plain;
    plain.connectWithArgs(&Receiver::hitFlag, &r, true);
    plain();

    KivSignals::Signal<void(juce::String)> text;
    text.connectWithArgs(&Receiver::hitString, &r, ArgPlaceholder<1>{});
    text("abc");

    // Placeholders may reorder, the standard ones are accepted, and with nothing bound the
    // member function gets no argument whatever the signature.
    KivSignals::Signal<void(int, int)> pair;
    // Swapped placeholders turn the emission (1, 2) into the call (2, 1); the next connection
    // takes the first argument and a fixed 9.
    pair.connectWithArgs(&Receiver::hitPair, &r, ArgPlaceholder<2>{}, ArgPlaceholder<1>{});
    pair.connectWithArgs(&Receiver::hitPair, &r, std::placeholders::_1, 9);
    pair.connectWithArgs(&Receiver::hit, &r);
    pair(1, 2);
    EXPECT_EQ(log, (Log{"Rtrue", "Rabc", "R2,1", "R1,9", "R"}));
}

TEST(KivSignals, EachSlotGetsItsOwnCopyOfByValueArguments)
{
    Log log;
    Receiver a(log, "A"), b(log, "B");
    KivSignals::Signal<void(juce::String)> signal;
    signal.connectWithArgs(&Receiver::appendToString, &a, ArgPlaceholder<1>{});
    signal.connectWithArgs(&Receiver::appendToString, &b, ArgPlaceholder<1>{});
    juce::String text("x");
    // If both slots worked on one string, the second entry would read "Bx!!". The caller's own
    // string has to stay unchanged too.
    signal(text);
    EXPECT_EQ(log, (Log{"Ax!", "Bx!"}));
    EXPECT_EQ(text, "x");
}

TEST(KivSignals, DestroyedReceiverIsNoLongerCalled)
{
    Log log;
    Receiver a(log, "A");
    auto b = std::make_unique<Receiver>(log, "B");
    KivSignals::Signal<void()> first;
    KivSignals::Signal<void(int)> second;
    first.connectWithArgs(&Receiver::hit, b.get());
    first.connectWithArgs(&Receiver::hit, &a);
    second.connectWithArgs(&Receiver::hitValue, b.get(), ArgPlaceholder<1>{});
    // Ends this receiver's connections to both signals at once, though nothing is disconnected by
    // hand. The other receiver on the first signal must still be called.
    b.reset();
    first();
    second(1);
    EXPECT_EQ(log, (Log{"A"}));
}

TEST(KivSignals, SignalDestroyedBeforeItsReceiver)
{
    Log log;
    Receiver a(log, "A");
    {
        KivSignals::Signal<void()> signal;
        signal.connectWithArgs(&Receiver::hit, &a);
        signal();
    }
    EXPECT_EQ(log, (Log{"A"}));
    // a's destruction finds its connection expired.
}

namespace
{

// A receiver whose slot changes the signal or the receivers while the signal is emitting.
struct Meddler : KivSignals::Trackable
{
    Log& log;
    KivSignals::Signal<void()>& signal;
    // Points at the test's owning pointer rather than at the receiver, so a slot can really
    // destroy the object in the middle of an emission.
    std::unique_ptr<Receiver>* victim = nullptr;
    std::unique_ptr<Meddler>* self = nullptr;
    Receiver* lateReceiver = nullptr;
    std::string text = "payload";

    Meddler(Log& l, KivSignals::Signal<void()>& s) : log(l), signal(s) {}

    void connectAnother()
    {
        log.push_back("connect");
        if (lateReceiver != nullptr)
            signal.connectWithArgs(&Receiver::hit, lateReceiver);
        // Cleared so that later emissions do not connect the same receiver again; the slot still
        // logs "connect" each time.
        lateReceiver = nullptr;
    }
    void destroyVictim()
    {
        log.push_back("kill");
        victim->reset();
    }
    void destroySelfThenVictim(const std::string& bound)
    {
        // Members are gone once the receiver is destroyed; the bound argument stays alive until this
        // call returns.
        Log& output = log;
        // Copied to a local because the next line destroys this object, after which no member may
        // be read. The log reference above is taken early for the same reason.
        auto* next = victim;
        self->reset();
        output.push_back("gone:" + bound);
        if (next != nullptr)
            next->reset();
    }
};

} // namespace

TEST(KivSignals, SlotConnectedDuringEmissionRunsLaterInTheSameEmission)
{
    Log log;
    // Declared ahead of the receivers because the meddler keeps a reference to it.
    KivSignals::Signal<void()> signal;
    Meddler meddler(log, signal);
    Receiver a(log, "A"), late(log, "L");
    meddler.lateReceiver = &late;
    signal.connectWithArgs(&Meddler::connectAnother, &meddler);
    signal.connectWithArgs(&Receiver::hit, &a);
    signal();
    signal();
    // The late receiver runs once per emission, already in the first one, and after the slots
    // connected before it.
    EXPECT_EQ(log, (Log{"connect", "A", "L", "connect", "A", "L"}));
}

TEST(KivSignals, SlotThatDestroysALaterReceiverStopsItsCall)
{
    Log log;
    KivSignals::Signal<void()> signal;
    Meddler meddler(log, signal);
    auto victim = std::make_unique<Receiver>(log, "V");
    Receiver tail(log, "T");
    meddler.victim = &victim;
    signal.connectWithArgs(&Meddler::destroyVictim, &meddler);
    signal.connectWithArgs(&Receiver::hit, victim.get());
    signal.connectWithArgs(&Receiver::hit, &tail);
    signal();
    // The victim's slot was still waiting when its receiver died, so it is skipped, while the one
    // behind it runs.
    EXPECT_EQ(log, (Log{"kill", "T"}));
}

TEST(KivSignals, SlotMayDestroyItsOwnReceiverAndTheNextOne)
{
    Log log;
    KivSignals::Signal<void()> signal;
    auto meddler = std::make_unique<Meddler>(log, signal);
    auto victim = std::make_unique<Receiver>(log, "V");
    Receiver tail(log, "T");
    // Hands the object the pointer that owns it, so that its slot can delete the very receiver it
    // is running on.
    meddler->self = &meddler;
    meddler->victim = &victim;
    signal.connectWithArgs(&Meddler::destroySelfThenVictim, meddler.get(), std::string("bound"));
    signal.connectWithArgs(&Receiver::hit, victim.get());
    signal.connectWithArgs(&Receiver::hit, &tail);
    signal();
    signal();
    // The first emission logs the farewell and then the tail. Both destroyed receivers are silent
    // in the second, which leaves only the tail.
    EXPECT_EQ(log, (Log{"gone:bound", "T", "T"}));
    EXPECT_EQ(meddler, nullptr);
    EXPECT_EQ(victim, nullptr);
}

TEST(KivSignals, SlotThatThrowsEndsTheEmissionAndLeavesTheSignalUsable)
{
    struct Thrower : KivSignals::Trackable
    {
        bool armed = true;
        void fire()
        {
            if (armed)
                throw std::runtime_error("slot failed");
        }
    };
    Log log;
    Thrower thrower;
    Receiver after(log, "after");
    KivSignals::Signal<void()> signal;
    signal.connectWithArgs(&Thrower::fire, &thrower);
    signal.connectWithArgs(&Receiver::hit, &after);
    // The exception reaches the caller of the emission, and the slot connected after the thrower
    // is not run, hence the empty log.
    EXPECT_THROW(signal(), std::runtime_error);
    EXPECT_TRUE(log.empty());
    // With the thrower disarmed, both connections work again, showing that the interrupted
    // emission left no lasting mark on the signal.
    thrower.armed = false;
    signal();
    EXPECT_EQ(log, (Log{"after"}));
}

TEST(KivSignals, EmissionAllocatesNothing)
{
    struct Counter : KivSignals::Trackable
    {
        int calls = 0;
        void tick() { ++calls; }
        void add(int a, int b) { calls += a + b; }
    } counter;
    KivSignals::Signal<void(int, int)> signal;
    signal.connectWithArgs(&Counter::tick, &counter);
    signal.connectWithArgs(&Counter::add, &counter, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});

    // Without an active counter, a result of zero allocations would prove nothing. Connecting
    // happens before counting starts, since only the emission is held to this rule.
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    quandrel::test::AllocationCounter allocations;
    signal(1, 2);
    EXPECT_EQ(allocations.allocations(), 0u);
    // One for the slot without arguments plus 1 + 2 from the other, which shows that both really
    // ran.
    EXPECT_EQ(counter.calls, 4);
}

TEST(KivSignals, ASignalThatOutlivesItsReceiversDropsTheirEndedConnections)
{
    // As the processor's and the preset controller's signals do while editors open and close: each
    // window connects its controls, and its close ends those connections.
    Log log;
    KivSignals::Signal<void(int)> signal;
    Receiver keeper(log, "K");
    signal.connectWithArgs(&Receiver::hitValue, &keeper, ArgPlaceholder<1>{});
    constexpr std::size_t perWindow = 50;
    for (int window = 0; window < 200; ++window)
    {
        std::vector<std::unique_ptr<Receiver>> controls;
        for (std::size_t i = 0; i < perWindow; ++i)
        {
            controls.push_back(std::make_unique<Receiver>(log, "C"));
            signal.connectWithArgs(&Receiver::hitValue, controls.back().get(), ArgPlaceholder<1>{});
        }
        // The limit is 2 * 51 + 8 = 110, against 10001 connections made over the whole loop. It
        // leaves room for ended connections that are dropped with some delay, but not for ones
        // that pile up with every window.
        EXPECT_LE(signal.heldConnections(), 2 * (perWindow + 1) + 8) << "window " << window;
    }
    signal(7);
    EXPECT_EQ(log, (Log{"K7"})) << "the receiver that stayed is still connected, alone";
}

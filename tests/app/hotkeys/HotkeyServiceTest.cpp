/*
 * Tests HotkeyService against a fake shortcut backend, with no display server involved. The fake
 * is built over the fixture's shortcuts log, and the tests then read and change that log: what is
 * live, registered, unregistered or grabbed by place, and which key codes it refuses. Each test
 * builds the service, applies bindings through applyBindings, and imitates key edges by calling
 * the listener the fake stored. The fixture records every handler call as a Received pair and
 * every system-log line. Assertions then check the handler's sequence of events, the ids handed
 * out, the fake's state and the log.
 */
#include "app/hotkeys/HotkeyService.h"

#include "FakeGlobalShortcuts.h"

#include "ApplyBindings.h"
#include "log/SystemLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillmark::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Edge = GlobalShortcuts::Edge;

using FakeShortcuts = FakeGlobalShortcuts;

// One handler call. operator== lets ElementsAre compare the sequence. PrintTo makes a gtest
// failure show the action's raw value and its phase instead of raw bytes.
struct Received {
    HotkeyAction action;
    HotkeyPhase phase;
    friend bool operator==(const Received&, const Received&) = default;
    friend void PrintTo(const Received& r, std::ostream* os) {
        *os << rawValue(r.action) << (r.phase == HotkeyPhase::pressed ? " pressed" : " released");
    }
};

// The two bindings share the mask and differ only in key code (111 and 103), so refusedKeys[103]
// refuses optionF11 and nothing else.
const HotkeyBinding optionF12{111, 0x800, "F12"};
const HotkeyBinding optionF11{103, 0x800, "F11"};

class HotkeyServiceTest : public ::testing::Test {
protected:
    // Must run before apply or fire. Any fake setup that a test needs from the start, such as
    // refusedKeys or available, is done before it.
    void makeService() {
        service = std::make_unique<HotkeyService>(std::make_unique<FakeShortcuts>(shortcuts));
        service->handler = [this](HotkeyAction action, HotkeyPhase phase) { received.push_back({action, phase}); };
    }
    // Goes through the same applyBindings helper the X11 tests use, so both suites drive the
    // service the same way.
    void apply(const HotkeyBindings& bindings) { applyBindings(*service, bindings); }
    // The id must be one the service registered; ids it never handed out or has since unregistered
    // are how tests check that stray edges are dropped.
    void fire(std::uint32_t id, Edge edge) { shortcuts.listener(id, edge); }

    std::vector<std::string> logged;
    // Declared after logged, so logged exists when the capture starts and is still alive while the
    // capture is destroyed.
    SystemLog::Capture capture{[this](std::string_view line) { logged.emplace_back(line); }};
    // Declared before service, so it is destroyed after the service; a test counts on the service
    // unregistering into this log when it dies.
    FakeShortcuts::Log shortcuts;
    std::unique_ptr<HotkeyService> service;
    std::vector<Received> received;
};

// Ids in the service's registration order, which the tests treat as action order.
std::vector<std::uint32_t> idsOf(const HotkeyService& service) {
    std::vector<std::uint32_t> ids;
    for (const auto& registration : service.registrations()) ids.push_back(registration.hotKeyID);
    return ids;
}

// The first-run defaults make 10 registrations, and each apply numbers them after the previous
// ones. Round 0 gets 1..10, round 1 gets 11..20 and round 2 gets 21..30. Only the last round's ten
// stay live.
TEST_F(HotkeyServiceTest, EveryApplicationGivesFreshIdsInActionOrder) {
    makeService();
    for (std::uint32_t round = 0; round < 3; ++round) {
        apply(HotkeyBinding::firstRunDefaults());
        std::vector<std::uint32_t> expected;
        for (std::uint32_t id = round * 10 + 1; id <= round * 10 + 10; ++id) expected.push_back(id);
        EXPECT_EQ(idsOf(*service), expected) << "round " << round;
        EXPECT_EQ(service->registrations().front().action, HotkeyAction::dim);
        EXPECT_EQ(service->registrations().back().action, HotkeyAction::recallReference3);
    }
    EXPECT_EQ(shortcuts.live.size(), 10u) << "the earlier rounds were unregistered";
    // Id 21 is the first id of round 2, and that registration is dim; the fake stores the key code
    // and mask it was given.
    EXPECT_EQ(shortcuts.live.at(21), (std::pair<std::uint32_t, std::uint32_t>{109, 0x800}));  // dim: ⌥F10
    EXPECT_THAT(logged, IsEmpty());
}

TEST_F(HotkeyServiceTest, ABindingRecordedByPlaceIsRegisteredByPlaceAndTheOthersBySymbol) {
    makeService();
    // Both use key code 0x00; only recordedByPlace sets the fourth field, which the fake reports
    // through liveByPlace.
    const HotkeyBinding storedBefore{0x00, 0x800, "A"}, recordedByPlace{0x00, 0x1000, "Q", true};
    for (int round = 0; round < 2; ++round) {
        apply({{HotkeyAction::mute, storedBefore}, {HotkeyAction::dim, recordedByPlace}});  // mute first
        // In the second round, suspending and resuming registers everything again, and the
        // by-place flag must survive that.
        if (round == 1) {  // what a recording's suspension registers again keeps the difference
            service->suspend();
            service->resume();
        }
        ASSERT_EQ(service->registrations().size(), 2u) << round;
        // Mute sorts before dim, so dim, the by-place binding, is expected at index 1, and only
        // its id is grabbed by place.
        EXPECT_EQ(shortcuts.liveByPlace, std::set<std::uint32_t>{service->registrations()[1].hotKeyID}) << round;
    }
}

TEST_F(HotkeyServiceTest, RefusedBindingIsLoggedUsesUpItsIdAndTheOthersRegister) {
    // Status 10 is what the expected log line prints after status=.
    shortcuts.refusedKeys[103] = RegistrationStatus::refusedByServer(10);
    makeService();
    apply({{HotkeyAction::volumeUpCoarse, optionF12},
           {HotkeyAction::volumeDownCoarse, optionF11},
           {HotkeyAction::recallReference1, HotkeyBinding{17, 0x1800, "T"}}});
    EXPECT_THAT(logged, ElementsAre("Quillmark: failed to register hotkey for volumeDownCoarse status=10"));
    // Id 2 went to the refused volumeDownCoarse, so the two that registered hold 1 and 3.
    ASSERT_THAT(idsOf(*service), ElementsAre(1, 3));
    EXPECT_EQ(service->registrations()[1].action, HotkeyAction::recallReference1);
    service->registerHotkey(HotkeyAction::mute, HotkeyBinding{109, 0x800, "F10"});
    EXPECT_EQ(service->registrations().back().hotKeyID, 4u);  // the refused one's id stays used
}

// The trace runs as follows. The first down on id 1 gives pressed, and the two repeats give
// nothing. The up on id 2, which never went down, is dropped. The first up on 1 gives released and
// the second gives nothing. Id 7 is unknown. A fresh down on 1 gives pressed again.
TEST_F(HotkeyServiceTest, OnePressAndOneReleasePerStroke) {
    makeService();
    apply({{HotkeyAction::volumeUpCoarse, optionF12}, {HotkeyAction::volumeDownCoarse, optionF11}});
    fire(1, Edge::down);
    fire(1, Edge::down);  // key repeat
    fire(1, Edge::down);
    fire(2, Edge::up);  // release without a press
    fire(1, Edge::up);
    fire(1, Edge::up);    // second release
    fire(7, Edge::down);  // id nobody holds
    fire(1, Edge::down);  // a new stroke: nothing is left held
    EXPECT_THAT(received, ElementsAre(Received{HotkeyAction::volumeUpCoarse, HotkeyPhase::pressed},
                                      Received{HotkeyAction::volumeUpCoarse, HotkeyPhase::released},
                                      Received{HotkeyAction::volumeUpCoarse, HotkeyPhase::pressed}));
}

// Reapplying swaps id 1 for id 2 while the key is down. Neither the old id's up nor the new id's
// up counts, so this stroke never gets a released, unlike a suspension.
TEST_F(HotkeyServiceTest, ReleaseAfterReapplyingIsIgnored) {
    makeService();
    apply({{HotkeyAction::talkback, optionF12}});
    fire(1, Edge::down);
    apply({{HotkeyAction::talkback, optionF12}});
    fire(1, Edge::up);  // the old id is gone
    fire(2, Edge::up);  // the new id never went down
    EXPECT_THAT(received, ElementsAre(Received{HotkeyAction::talkback, HotkeyPhase::pressed}));
    EXPECT_THAT(shortcuts.unregistered, ElementsAre(1));
}

// With no handler, the down is still noted as held. The later down is therefore a repeat, and only
// the up reaches the new handler.
TEST_F(HotkeyServiceTest, WithoutHandlerEventsStillTrackHeldKeys) {
    makeService();
    apply({{HotkeyAction::mute, optionF12}});
    service->handler = nullptr;
    fire(1, Edge::down);
    service->handler = [this](HotkeyAction action, HotkeyPhase phase) { received.push_back({action, phase}); };
    fire(1, Edge::down);  // still a repeat
    fire(1, Edge::up);
    EXPECT_THAT(received, ElementsAre(Received{HotkeyAction::mute, HotkeyPhase::released}));
}

// The handler reapplies from inside the listener's dispatch. The one press is delivered once, and
// ids 1 and 2 give way to 3 and 4.
TEST_F(HotkeyServiceTest, HandlerMayReapplyTheBindings) {
    makeService();
    const HotkeyBindings bindings{{HotkeyAction::dim, optionF12}, {HotkeyAction::mono, optionF11}};
    apply(bindings);
    service->handler = [&](HotkeyAction action, HotkeyPhase phase) {
        received.push_back({action, phase});
        apply(bindings);
    };
    fire(2, Edge::down);
    EXPECT_THAT(received, ElementsAre(Received{HotkeyAction::mono, HotkeyPhase::pressed}));
    EXPECT_THAT(idsOf(*service), ElementsAre(3, 4));
}

// Expects unregistering in registration order, 1 then 2, leaving nothing live.
TEST_F(HotkeyServiceTest, DestructionUnregistersEveryHotkeyInOrder) {
    makeService();
    apply({{HotkeyAction::dim, optionF12}, {HotkeyAction::mono, optionF11}});
    service.reset();
    EXPECT_THAT(shortcuts.unregistered, ElementsAre(1, 2));
    EXPECT_THAT(shortcuts.live, IsEmpty());
}

// With the backend unavailable, two applies register nothing, and only one log line is written,
// naming X11.
TEST_F(HotkeyServiceTest, WithoutGlobalShortcutsRegistersNothingAndSaysSoOnce) {
    shortcuts.available = false;
    makeService();
    apply(HotkeyBinding::firstRunDefaults());
    apply(HotkeyBinding::firstRunDefaults());
    EXPECT_THAT(shortcuts.registered, IsEmpty());
    EXPECT_THAT(service->registrations(), IsEmpty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], ::testing::HasSubstr("X11"));
}

TEST_F(HotkeyServiceTest, SuspendedNothingIsRegisteredNorFiresAndResumeRegistersWhatIsBoundThen) {
    makeService();
    shortcuts.refusedKeys[103] = RegistrationStatus::refusedByServer(10);  // another client holds F11 for now
    apply({{HotkeyAction::volumeUpCoarse, optionF12}, {HotkeyAction::volumeDownCoarse, optionF11}});
    // The first registered id, used to show that an edge on it while suspended reaches no handler.
    const std::uint32_t before = idsOf(*service).at(0);
    service->suspend();
    service->suspend();  // a second suspension changes nothing
    EXPECT_TRUE(service->isSuspended());
    EXPECT_THAT(shortcuts.live, IsEmpty());
    EXPECT_THAT(service->registrations(), IsEmpty());
    fire(before, Edge::down);
    EXPECT_THAT(received, IsEmpty());

    // The bindings change while suspended (a recording stored one): only noted.
    shortcuts.refusedKeys.clear();
    const HotkeyBinding f10{109, 0, "F10"};
    // While suspended, applying only records the bindings; the fake gets no registration until
    // resume.
    apply({{HotkeyAction::mute, f10}, {HotkeyAction::volumeDownCoarse, optionF11}});
    EXPECT_THAT(shortcuts.live, IsEmpty());

    // Resume registers the bindings current at that moment, mute and volumeDownCoarse. F11 is no
    // longer refused, so it registers too.
    service->resume();
    EXPECT_FALSE(service->isSuspended());
    ASSERT_EQ(service->registrations().size(), 2u);
    EXPECT_EQ(service->registrations()[0].action, HotkeyAction::mute);
    EXPECT_EQ(service->registrations()[1].action, HotkeyAction::volumeDownCoarse);
    EXPECT_EQ(shortcuts.live.size(), 2u);
    fire(service->registrations()[0].hotKeyID, Edge::down);
    EXPECT_THAT(received, ElementsAre(Received{HotkeyAction::mute, HotkeyPhase::pressed}));
    // A resume while not suspended registers nothing new.
    service->resume();  // not suspended: nothing
    EXPECT_EQ(shortcuts.live.size(), 2u);
}

// The recorder takes the keyboard while a key is down: its release goes to the recorder, so the stroke
// ends at the suspension, once, and only for the keys that were down.
TEST_F(HotkeyServiceTest, SuspendingEndsTheStrokesOfTheKeysDownAsTheirReleasesWould) {
    // Two bindings: talkback on optionF12, mute on optionF11.
    makeService();
    apply({{HotkeyAction::talkback, optionF12}, {HotkeyAction::mute, optionF11}});
    // Finds an action's current id, or 0 when it is not registered; ids change on every suspend
    // and resume.
    const auto idOf = [&](HotkeyAction action) {
        for (const auto& registration : service->registrations())
            if (registration.action == action) return registration.hotKeyID;
        return std::uint32_t{0};
    };
    const std::uint32_t talkback = idOf(HotkeyAction::talkback);
    fire(talkback, Edge::down);
    // Suspending with talkback down sends its released at once. The second suspend sends nothing
    // more.
    service->suspend();
    service->suspend();
    fire(talkback, Edge::up);  // the real release, unregistered by now
    service->resume();
    fire(idOf(HotkeyAction::talkback), Edge::up);  // the new id never went down
    EXPECT_THAT(received, ElementsAre(Received{HotkeyAction::talkback, HotkeyPhase::pressed},
                                      Received{HotkeyAction::talkback, HotkeyPhase::released}));
}

// Resume tries every bound action again, including one refused before the suspension.
TEST_F(HotkeyServiceTest, ResumeWithoutChangesRegistersTheSameBindingsAndThoseRefusedBefore) {
    makeService();
    shortcuts.refusedKeys[103] = RegistrationStatus::refusedByServer(10);
    apply({{HotkeyAction::volumeUpCoarse, optionF12}, {HotkeyAction::volumeDownCoarse, optionF11}});
    service->suspend();
    shortcuts.refusedKeys.clear();  // the other program let F11 go meanwhile
    service->resume();
    // Live registrations re-keyed by key code, so the check does not depend on which ids resume
    // assigned.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> keys;
    for (const auto& [id, key] : shortcuts.live) keys[key.first] = key;
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys.count(111) && keys.count(103));
}

// Who holds a refused binding decides whether it shows: another client (which may let it go) or the
// server (which never does) count; an unknown key or this program's own second use of a combination
// does not.
TEST_F(HotkeyServiceTest, HeldElsewhereNamesTheBindingsAnotherProgramOrTheServerHoldsUntilTheyRegister) {
    // The refusals are set up as follows. 103 is refused by another client, 109 is reserved by the
    // system, 122 is an unknown key, and 17 collides with this program's own combination. Only the
    // first two should count as held elsewhere.
    shortcuts.refusedKeys[103] = RegistrationStatus::refusedByServer(10);
    shortcuts.refusedKeys[109] = RegistrationStatus::Outcome::reservedBySystem;
    shortcuts.refusedKeys[122] = RegistrationStatus::Outcome::unknownKey;
    shortcuts.refusedKeys[17] = RegistrationStatus::Outcome::combinationInUse;
    makeService();
    std::vector<std::set<HotkeyAction>> told;
    // With Initial::skip the observer is not called with the current value on subscribing, so told
    // holds only later changes.
    const auto observation = service->heldElsewhere.observe([&](const auto& held) { told.push_back(held); },
                                                            Published<std::set<HotkeyAction>>::Initial::skip);
    const HotkeyBindings bindings{{HotkeyAction::volumeUpCoarse, optionF12},
                                  {HotkeyAction::volumeDownCoarse, optionF11},
                                  {HotkeyAction::mono, HotkeyBinding{109, 0x1800, "F10"}},
                                  {HotkeyAction::mute, HotkeyBinding{122, 0, "F1"}},
                                  {HotkeyAction::talkback, HotkeyBinding{17, 0x1800, "T"}}};
    apply(bindings);
    const std::set<HotkeyAction> both{HotkeyAction::volumeDownCoarse, HotkeyAction::mono};
    // F11's action and mono (109) are held elsewhere; mute (unknown key) and talkback (combination
    // in use) are not.
    EXPECT_EQ(service->heldElsewhere.value(), both);

    // Tried again while the other program still holds F11: nothing to tell.
    told.clear();
    // While 103 is still refused, the test expects a count of 1. Mono, held by the system, is not
    // in that count, and the set does not change, so nothing is published.
    EXPECT_EQ(service->retryRefused(), 1u);
    EXPECT_THAT(told, IsEmpty());
    // It let F11 go: the next try registers it and says so at once. The server never lets go.
    shortcuts.refusedKeys.erase(103);
    // F11 registers, the count drops to 0, and the set shrinks to mono in one publication.
    EXPECT_EQ(service->retryRefused(), 0u);
    EXPECT_THAT(told, ElementsAre(std::set<HotkeyAction>{HotkeyAction::mono}));

    // A recording keeps what is known; its end finds it afresh and tells once.
    shortcuts.refusedKeys[103] = RegistrationStatus::refusedByServer(10);
    told.clear();
    // While suspended the set keeps {mono}; on resume F11 is refused again, so both come back in a
    // single publication.
    service->suspend();
    EXPECT_EQ(service->heldElsewhere.value(), std::set<HotkeyAction>{HotkeyAction::mono});
    service->resume();
    EXPECT_THAT(told, ElementsAre(both));

    // An action that is no longer bound leaves.
    HotkeyBindings withoutMono = bindings;
    withoutMono.erase(HotkeyAction::mono);
    // Dropping mono from the bindings removes it from the set, and applying no bindings at all
    // empties it.
    apply(withoutMono);
    EXPECT_EQ(service->heldElsewhere.value(), std::set<HotkeyAction>{HotkeyAction::volumeDownCoarse});
    apply({});
    EXPECT_THAT(service->heldElsewhere.value(), IsEmpty());
}

}  // namespace
}  // namespace quillmark::testing

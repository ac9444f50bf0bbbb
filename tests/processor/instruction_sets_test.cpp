// The choice of instruction set a part of the program makes: the widest of its sets that the
// processor runs, the baseline or AVX2 at most when its environment variable says so at the first
// look, and a set chosen by a caller only when the part has loops for it and the processor runs it.
#include "processor/InstructionSets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

using processor::InstructionChoice;
using processor::InstructionSet;

constexpr const char* kVariable = "VYN_TEST_INSTRUCTIONS";

std::string NameOf(InstructionSet set) {
    switch (set) {
        case InstructionSet::Baseline:
            return "Baseline";
        case InstructionSet::Avx2:
            return "Avx2";
        case InstructionSet::Avx512:
            return "Avx512";
        case InstructionSet::Avx512Vbmi2:
            return "Avx512Vbmi2";
    }
    return "?";
}

// The first of `wider` that the processor runs, else the baseline.
InstructionSet FirstRun(std::initializer_list<InstructionSet> wider) {
    for (const InstructionSet set : wider) {
        if (processor::Runs(set))
            return set;
    }
    return InstructionSet::Baseline;
}

TEST(InstructionSets, TheBaselineAlwaysRunsAndAvx512NeedsAvx2) {
    EXPECT_TRUE(processor::Runs(InstructionSet::Baseline));
    if (processor::Runs(InstructionSet::Avx512)) {
        EXPECT_TRUE(processor::Runs(InstructionSet::Avx2));
    }
}

TEST(InstructionSets, ThePartRunsTheWidestOfItsSetsThatTheProcessorRuns) {
    const std::initializer_list<InstructionSet> cases[] = {
        {},
        {InstructionSet::Avx2},
        {InstructionSet::Avx512, InstructionSet::Avx2},
        {InstructionSet::Avx512Vbmi2},
    };
    unsetenv(kVariable);
    for (const auto& wider : cases) {
        InstructionChoice choice(wider, kVariable);
        EXPECT_EQ(NameOf(choice.Current()), NameOf(FirstRun(wider)));
        EXPECT_EQ(choice.Current(), choice.Current());  // chosen once
    }
}

TEST(InstructionSets, TheVariableKeepsThePartOnTheBaselineOrOnAvx2AtMost) {
    const InstructionSet widest = FirstRun({InstructionSet::Avx512, InstructionSet::Avx2});
    const InstructionSet avx2 = FirstRun({InstructionSet::Avx2});
    const struct {
        const char* value;  // null: not set
        InstructionSet expected;
    } cases[] = {
        {"baseline", InstructionSet::Baseline},
        {"avx2", avx2},
        {nullptr, widest},
        {"", widest},
        {"BASELINE", widest},
        {"AVX2", widest},
        {"wide", widest},
        {"baseline ", widest},
        {"avx512", widest},
    };
    for (const auto& c : cases) {
        if (c.value != nullptr)
            setenv(kVariable, c.value, 1);
        else
            unsetenv(kVariable);
        InstructionChoice choice({InstructionSet::Avx512, InstructionSet::Avx2}, kVariable);
        EXPECT_EQ(NameOf(choice.Current()), NameOf(c.expected))
            << "with " << (c.value != nullptr ? c.value : "(not set)");
    }
    unsetenv(kVariable);
}

TEST(InstructionSets, Avx2InTheVariableGivesAPartWithoutAvx2LoopsItsBaseline) {
    setenv(kVariable, "avx2", 1);
    InstructionChoice wideOnly({InstructionSet::Avx512Vbmi2}, kVariable);
    EXPECT_EQ(NameOf(wideOnly.Current()), "Baseline");
    // The choice still takes a wider set when a caller asks for it.
    EXPECT_EQ(wideOnly.Use(InstructionSet::Avx512Vbmi2),
              processor::Runs(InstructionSet::Avx512Vbmi2));
    unsetenv(kVariable);
}

TEST(InstructionSets, TheVariableCountsOnlyWhenTheChoiceIsFirstMade) {
    unsetenv(kVariable);
    InstructionChoice looked({InstructionSet::Avx2}, kVariable);
    const InstructionSet first = looked.Current();
    setenv(kVariable, "baseline", 1);
    EXPECT_EQ(looked.Current(), first);

    // A caller's choice made before the first look stands, whatever the variable says.
    InstructionChoice chosen({InstructionSet::Avx2}, kVariable);
    ASSERT_TRUE(chosen.Use(FirstRun({InstructionSet::Avx2})));
    EXPECT_EQ(chosen.Current(), FirstRun({InstructionSet::Avx2}));
    unsetenv(kVariable);

    // A part with no variable ignores every environment.
    InstructionChoice plain({InstructionSet::Avx2}, nullptr);
    EXPECT_EQ(plain.Current(), FirstRun({InstructionSet::Avx2}));
}

TEST(InstructionSets, UseTakesOnlyASetThePartHasAndTheProcessorRuns) {
    InstructionChoice choice({InstructionSet::Avx512, InstructionSet::Avx2}, nullptr);
    const InstructionSet widest = choice.Current();
    const struct {
        InstructionSet set;
        bool available;
    } cases[] = {
        {InstructionSet::Baseline, true},
        {InstructionSet::Avx2, processor::Runs(InstructionSet::Avx2)},
        {InstructionSet::Avx512, processor::Runs(InstructionSet::Avx512)},
        {InstructionSet::Avx512Vbmi2, false},  // no loops for it in this part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NameOf(c.set));
        ASSERT_TRUE(choice.Use(widest));
        EXPECT_EQ(choice.Available(c.set), c.available);
        EXPECT_EQ(choice.Use(c.set), c.available);
        EXPECT_EQ(NameOf(choice.Current()), NameOf(c.available ? c.set : widest));
    }
}

}  // namespace

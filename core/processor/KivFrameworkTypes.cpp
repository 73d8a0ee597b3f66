// The wrapper-type, channel-type and frame-rate tables of the engines.
#include "core/processor/KivFrameworkTypes.h"

namespace KivFrameworkTypes
{

// Maps the framework's enumerators and frame rates to engine numbers through switches that share
// one pattern: the number starts at 0, a matching case sets it, and the result is cast to the
// engine's type. Input without a case falls to the default and yields 0, so callers get a value
// for any input and no error. The functions keep no state and can be called in any order.
ZYLAbstractDSP::KivWrapperType wrapperTypeFor(juce::AudioProcessor::WrapperType type) noexcept
{
    using W = juce::AudioProcessor::WrapperType;
    int number = 0;
    switch (type)
    {
    case W::wrapperType_VST:
        number = 1;
        break;
    case W::wrapperType_VST3:
        number = 2;
        break;
    case W::wrapperType_AudioUnit:
        number = 3;
        break;
    case W::wrapperType_AudioUnitv3:
        number = 4;
        break;
    case W::wrapperType_AAX:
        number = 6;
        break;
    case W::wrapperType_Standalone:
        number = 7;
        break;
    case W::wrapperType_Unity:
        number = 8;
        break;
    // Listed beside the default to show that these two give 0 on purpose; the result would be the
    // same without them.
    case W::wrapperType_Undefined:
    case W::wrapperType_LV2:
    default:
        number = 0;
        break;
    }
    return ZYLAbstractDSP::KivWrapperType(number);
}

ZYLAbstractDSP::KivChannelType channelTypeFor(juce::AudioChannelSet::ChannelType type) noexcept
{
    using C = juce::AudioChannelSet::ChannelType;
    int number = 0;
    switch (type)
    {
    case C::left:
        number = 1;
        break;
    case C::right:
        number = 2;
        break;
    case C::centre:
        number = 3;
        break;
    case C::LFE:
        number = 4;
        break;
    case C::leftSurround:
        number = 5;
        break;
    case C::rightSurround:
        number = 6;
        break;
    case C::leftCentre:
        number = 7;
        break;
    case C::rightCentre:
        number = 8;
        break;
    case C::centreSurround:
        number = 9;
        break;
    case C::leftSurroundSide:
        number = 10;
        break;
    case C::rightSurroundSide:
        number = 11;
        break;
    case C::topMiddle:
        number = 12;
        break;
    case C::topFrontLeft:
        number = 13;
        break;
    case C::topFrontCentre:
        number = 14;
        break;
    case C::topFrontRight:
        number = 15;
        break;
    case C::topRearLeft:
        number = 16;
        break;
    case C::topRearCentre:
        number = 17;
        break;
    case C::topRearRight:
        number = 18;
        break;
    case C::LFE2:
        number = 19;
        break;
    case C::leftSurroundRear:
        number = 20;
        break;
    case C::rightSurroundRear:
        number = 21;
        break;
    case C::wideLeft:
        number = 22;
        break;
    case C::wideRight:
        number = 23;
        break;
    case C::ambisonicW:
        number = 24;
        break;
    // The framework numbers its first-order ambisonic channels in the order W, Y, Z, X, so a cast
    // or an offset from W would swap the axes; matching by name keeps X at 25.
    case C::ambisonicX:
        number = 25;
        break;
    case C::ambisonicY:
        number = 26;
        break;
    case C::ambisonicZ:
        number = 27;
        break;
    // Discrete channels and ambisonic channels above first order end here, so they cannot be told
    // apart by their engine number.
    default:
        number = 0;
        break;
    }
    return ZYLAbstractDSP::KivChannelType(number);
}

bool isDiscreteChannel(juce::AudioChannelSet::ChannelType type) noexcept
{
    // Unlike the switches, this relies on the order of the framework's enumeration, where the
    // discrete channels come after all named and ambisonic ones.
    return type >= juce::AudioChannelSet::discreteChannel0;
}

ZYLAbstractDSP::KivFrameRate frameRateFor(int baseRate, bool pullDown, bool drop) noexcept
{
    int number = 0;
    switch (baseRate)
    {
    case 24:
        // Drop-frame is not looked at for this base rate: 24 with pull-down, which is 23.976
        // frames per second, gives 1 whatever the drop flag says.
        number = pullDown ? 1 : 2;
        break;
    case 25:
        number = 3;
        break;
    case 30:
        // Pull-down picks the pair and drop-frame the member: 29.97 drop arrives as base 30 with
        // both flags set and gives 5, while plain 30 gives 6. The cases for 60 and 120 follow the
        // same scheme.
        number = pullDown ? (drop ? 5 : 4) : (drop ? 7 : 6);
        break;
    case 48:
        number = pullDown ? 8 : 9;
        break;
    case 50:
        number = 10;
        break;
    case 60:
        number = pullDown ? (drop ? 12 : 11) : (drop ? 14 : 13);
        break;
    case 100:
        number = 15;
        break;
    case 120:
        number = pullDown ? (drop ? 17 : 16) : (drop ? 19 : 18);
        break;
    default:
        number = 0;
        break;
    }
    return ZYLAbstractDSP::KivFrameRate(number);
}

ZYLAbstractDSP::KivFrameRate frameRateFor(const juce::AudioPlayHead::FrameRate& rate) noexcept
{
    // The base rate is the nominal whole number, not the effective rate, so 29.97 is passed on as
    // 30 with the pull-down flag and finds its case.
    return frameRateFor(rate.getBaseRate(), rate.isPullDown(), rate.isDrop());
}

} // namespace KivFrameworkTypes

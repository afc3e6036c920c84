/*
 * Lists the parameter ids the page may use, checks and snaps the values it sends, and does the
 * arithmetic of the linked FET dials, for setParameterFromPage to call in that order.
 */
#include "editor/PageParameters.h"

#include "core/ParameterDescription.h"

#include <cmath>

const juce::StringArray& getParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (auto index : pageParameters)
            list.add(describe(index).id);
        return list;
    }();
    return ids;
}

bool isPageParameterId(const juce::String& id)
{
    // StringArray::contains compares case-sensitively unless told otherwise.
    return getParameterIds().contains(id);
}

std::optional<float> snapPageValue(const juce::NormalisableRange<float>& range, float value)
{
    if (!std::isfinite(value))
        return std::nullopt;

    // With a range ending at 24, a value of 24.00005 passes and snaps to 24, while 24.001 is
    // refused.
    const float lowest = range.start - pageValueTolerance;
    const float highest = range.end + pageValueTolerance;
    if (value < lowest || value > highest)
        return std::nullopt;

    return range.snapToLegalValue(value);
}

juce::String getLinkedPartnerId(const juce::String& id)
{
    const juce::String input = describe(Param::fetInput).id, output = describe(Param::fetOutput).id;
    if (id == input)
        return output;
    if (id == output)
        return input;
    return {};
}

float linkedPartnerValue(const juce::NormalisableRange<float>& partnerRange, float partnerValue, float delta)
{
    // At the end of its range the partner stops and the offset between the dials changes: at 2 in
    // a range from 0, a delta of 5 gives 0, not -3.
    return juce::jlimit(partnerRange.start, partnerRange.end, partnerValue - delta);
}

/*
 * Turns each finding into expert fields on its row, with the severity passed as its number.
 */
#include "FindingFields.h"

#include "ExpertFields.h"

void AddFindingFields(TFrameFields& fields, std::span<const TFinding> findings)
{
    for (const TFinding& finding : findings)
        AddExpertFields(fields, uint8_t(finding.Severity()), GroupName(finding.Group()), finding.Key(), finding.text);
}

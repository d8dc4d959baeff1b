/*
 * Strips a revision record down to its version and date.
 */
#include "output/version.h"

std::string versionText(std::string record) {
    for (std::string::size_type at; (at = record.find('$')) != std::string::npos;) record.erase(at, 1);
    // Ten characters are the word, its colon and a space; the six below do the same for Date.
    if (const auto at = record.find("Revision"); at != std::string::npos) record.erase(at, 10);
    if (const auto at = record.find("Date"); at != std::string::npos) record.erase(at, 6);
    if (const auto at = record.find(" )"); at != std::string::npos) record.erase(at, 1);
    return record;
}

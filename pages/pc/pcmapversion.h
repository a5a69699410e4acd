#pragma once

#include <QString>

// The version of the product's map installed on the PC, as the flow's entry found it: the main
// window's "PC_MAP_VERSION" property (numbers joined by full stops, empty when unreadable).
namespace PcMapVersion {

inline constexpr const char* PropertyName = "PC_MAP_VERSION";

QString text();
void setText(const QString& version);

}

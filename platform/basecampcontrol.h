#pragma once

namespace platform {

// Ends every running Garmin BaseCamp ("taskkill /im BaseCamp.exe /f"), waiting at most 30 s for
// the program to start and 30 s for it to end. Its outcome is not looked at: a BaseCamp that is
// not running, or no taskkill at all, changes nothing. Outside Windows BaseCamp runs under Wine,
// so Wine's own taskkill runs through the Wine executable (platform/wine.h); without one nothing
// happens.
void closeBaseCamp();

// Sets BaseCamp's setting "Detail" under HKEY_CURRENT_USER\Software\Garmin\BaseCamp\Settings to
// REG_BINARY 07 00 00 00. Only an existing key is written; a missing key is not created. True
// when the value was written. Outside Windows through Wine's "reg", as for closeBaseCamp().
bool writeBaseCampDetailSetting();

} // namespace platform

/*
 * Serves a fixed set of small HTML pages out of a table held in memory. A requested path loses its
 * trailing slashes, is looked up exactly as it then stands, and the entry found is set into one
 * shared HTML frame. A path that is not in the table gives no value, which leaves the reply to the
 * caller.
 */
#include "sitepages.h"

#include <map>

namespace SitePages {

namespace {

struct Page
{
    const char* language;
    const char* title;
    const char* text;
};

const std::map<std::string, Page>& pages()
{
    // Keys carry no trailing slash, since the lookup strips it first; the front page "/" is
    // therefore filed under the empty string.
    static const std::map<std::string, Page> all = {
        {"", {"en", "Norvanta", "Maps for your GPS unit."}},
        {"/cartavolta", {"en", "Cartavolta", "Download the newest version of Cartavolta for Windows here."}},
        {"/review", {"en", "Rate your map", "Tell us what you think of your Norvanta map."}},
        {"/en/support/learning-center", {"en", "Learning Center", "Guides and videos about your Norvanta map."}},
        {"/fr/support/learning-center", {"fr", "Centre d'apprentissage", "Guides et vidéos sur votre carte Norvanta."}},
        {"/changelog", {"en", "What's changed", "New trails, updated roads and fresh points of interest."}},
        {"/gps-firmware", {"en", "Update your GPS unit", "Keep the firmware of your GPS unit up to date."}},
        {"/gps-data-instructions", {"en", "Additional GPS data", "Copy the unpacked files onto your GPS unit."}},
        {"/major-release", {"en", "A new major release", "The next edition of your map is out."}},
    };
    return all;
}

std::string withoutTrailingSlash(std::string path)
{
    // Strips every trailing slash: "/review//" becomes "/review" and "/" becomes empty.
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::optional<std::string> pageAt(const std::string& path)
{
    const auto page = pages().find(withoutTrailingSlash(path));
    if (page == pages().end())
        return std::nullopt;
    const Page& p = page->second;
    return std::string("<!DOCTYPE html>\n<html lang=\"") + p.language + "\"><head><meta charset=\"utf-8\"><title>"
        + p.title + "</title></head>\n<body><h1>" + p.title + "</h1><p>" + p.text + "</p></body></html>\n";
}

} // namespace SitePages

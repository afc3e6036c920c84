/*
 * Answers the browser's requests from a zip archive held in memory. The request path becomes an
 * entry name, the entry is unpacked whole into a new Resource, and the same name decides its MIME
 * type. The Browser methods at the end keep navigation on the page itself.
 */
#include "editor/ResourceProvider.h"

#include "editor/KeltoCompAudioProcessorEditor.h"

#include <KeltoPageArchive.h>

juce::String mimeTypeForName(const juce::String& name)
{
    // The comparisons are case-sensitive, so "HTML" falls through to the generic type at the end.
    const auto extension = name.fromLastOccurrenceOf(".", false, false);
    if (extension == "html")
        return "text/html";
    if (extension == "css")
        return "text/css";
    if (extension == "js")
        return "text/javascript";
    if (extension == "json")
        return "application/json";
    return "application/octet-stream";
}

std::optional<juce::WebBrowserComponent::Resource> getResource(const juce::String& path)
{
    // "/app.js?v=2" loses its slash and its query and becomes "app.js".
    const auto name = path == "/" ? juce::String("index.html") : path.substring(1).upToFirstOccurrenceOf("?", false, false);
    if (name.contains(".."))
        return std::nullopt;

    // The stream reads the compiled-in array without copying it, and the archive reads through the
    // stream, so the stream must be declared first and outlive it.
    juce::MemoryInputStream archiveBytes(KeltoPageArchive::keltocompui_zip,
                                         (size_t)KeltoPageArchive::keltocompui_zipSize, false);
    juce::ZipFile archive(archiveBytes);
    const auto index = archive.getIndexOfFileName(name);
    if (index < 0)
        return std::nullopt;

    const std::unique_ptr<juce::InputStream> entry(archive.createStreamForEntry(index));
    if (entry == nullptr)
        return std::nullopt;

    juce::MemoryBlock content;
    entry->readIntoMemoryBlock(content);

    juce::WebBrowserComponent::Resource resource;
    const auto* bytes = static_cast<const std::byte*>(content.getData());
    resource.data.assign(bytes, bytes + content.getSize());
    resource.mimeType = mimeTypeForName(name);
    return resource;
}

bool isPageAddress(const juce::String& url)
{
    const auto& root = juce::WebBrowserComponent::getResourceProviderRoot();
    return url == root || url == root + "index.html";
}

bool KeltoCompAudioProcessorEditor::Browser::pageAboutToLoad(const juce::String& newURL)
{
    // Returning false cancels the navigation.
    return isPageAddress(newURL);
}

// The empty body drops every request for a new window.
void KeltoCompAudioProcessorEditor::Browser::newWindowAttemptingToLoad(const juce::String&) {}

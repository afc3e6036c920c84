#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

// Serves the page's files out of the zip archive compiled into the module.
// path is the request's path under the browser's resource root, beginning
// with "/"; "/" serves index.html and a query is ignored. Names are matched
// exactly; a name holding ".." serves nothing. Nothing is cached.
std::optional<juce::WebBrowserComponent::Resource> getResource(const juce::String& path);

// Whether the browser may navigate to url: only the page itself, at the
// resource root or the root followed by index.html.
bool isPageAddress(const juce::String& url);

// The MIME type the page's files are served with, by the name's extension.
juce::String mimeTypeForName(const juce::String& name);

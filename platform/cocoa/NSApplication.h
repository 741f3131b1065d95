#pragma once

// Makes the application environment available to code that is not an application itself
// (a plug-in inside a host). The stand-in is headless: it only records the call.
bool NSApplicationLoad();

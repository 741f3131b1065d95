#pragma once

// A process keeps its view as a process view; the views of this layer are a tree of CPlugInViews.
// A process view tree owns the top view of such a tree and answers the process's view calls from
// it: the control views of the tree stand for the process's controls, and a bound process control
// view asks the process for its value, text and steps and passes the user's edits to it.
//
// Threads: the host's main thread, like the views.

class CPlugInView;
class IProcessView;

// A new process view over the top view, which it owns from here; null stays null.
IProcessView* NewProcessViewTree(CPlugInView* top);
// The top view inside a process view made by NewProcessViewTree; null for null or any other view.
CPlugInView* GetTopViewOf(IProcessView* view);

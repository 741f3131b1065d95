// The custom action types every skin-UI handler offers.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/ui/BaseCustomAction.h"
#include "appengine/ui/LaunchFileDialogAction.h"
#include "appengine/ui/LoadObjectAction.h"
#include "appengine/ui/ObjectCopyAction.h"
#include "appengine/ui/OpenURLAction.h"
#include "appengine/ui/ShowMessageBoxAction.h"

namespace Velto::AppEngine
{

// Ties each action name to a newly allocated factory; the closing true hands that factory over, so
// it must not be deleted or kept as owned elsewhere. The twelve names differ, so no registration
// here competes with another for a name. A new action type needs a line of its own here to be
// among the built-in ones.
void RegisterBuiltInCustomActions(CSkinModelFactory& factory)
{
    factory.RegisterCustomActionFactory("DisplayFileOpenDialog",
                                        new CLaunchFileOpenDialogActionFactory(factory), true);
    factory.RegisterCustomActionFactory("DisplayFileSaveDialog",
                                        new CLaunchFileSaveDialogActionFactory(factory), true);
    // Unlike the file dialogs above, the folder dialog's factory is built without the model
    // factory; so are those of the message box and the two open actions below.
    factory.RegisterCustomActionFactory("DisplayFolderSelectDialog",
                                        new CLaunchFolderSelectDialogActionFactory(), true);
    factory.RegisterCustomActionFactory("DisplayMessageBox", new CShowMessageBoxActionFactory(), true);
    factory.RegisterCustomActionFactory("OpenUrl", new COpenURLActionFactory(), true);
    factory.RegisterCustomActionFactory("OpenDirectory", new COpenDirectoryActionFactory(), true);
    factory.RegisterCustomActionFactory("DisplayObjectLoadDialog",
                                        new CLaunchObjectLoadDialogActionFactory(factory), true);
    factory.RegisterCustomActionFactory("DisplayObjectSaveDialog",
                                        new CLaunchObjectSaveDialogActionFactory(factory), true);
    // Copy and paste are likewise built without the model factory, whereas loading and saving
    // objects receive it.
    factory.RegisterCustomActionFactory("CopyObject", new CObjectCopyActionFactory(), true);
    factory.RegisterCustomActionFactory("PasteObject", new CObjectPasteActionFactory(), true);
    factory.RegisterCustomActionFactory("LoadObject", new CLoadObjectActionFactory(factory), true);
    factory.RegisterCustomActionFactory("SaveObject", new CSaveObjectActionFactory(factory), true);
}

} // namespace Velto::AppEngine

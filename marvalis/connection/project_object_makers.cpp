/*
 * Hands requests for project objects to makers that other layers install at run time, so the
 * connection needs no knowledge of their classes. A slot holds the maker and the error text for
 * its kind. Installing and creating go through the same slot: the command has its own, and the
 * other kinds are picked by SlotOf.
 */
#include "connection/project_object_makers.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

typedef CMakerSlot<IDispatch, const CRemApiLinkXPtr&> LinkObjectSlot;

// constinit has the slots ready before any dynamic initialiser runs, so a layer may install its
// maker from one.
constinit CMakerSlot<IDispatch, const CRemApiLinkXPtr&, bool, bool> g_command(u"The command is not available.");
constinit LinkObjectSlot g_dbManager(u"The database manager is not available.");
constinit LinkObjectSlot g_rules(u"The rule manager is not available.");
constinit LinkObjectSlot g_analysis(u"The analysis is not available.");
constinit LinkObjectSlot g_graphBuilder(u"The graph builder is not available.");
constinit LinkObjectSlot g_excelReportManager(u"The report manager is not available.");
constinit LinkObjectSlot g_crossProject(u"The cross-project interface is not available.");

LinkObjectSlot& SlotOf(LinkObjectKind kind) {
  switch (kind) {
    case LinkObjectKind::DBManager: return g_dbManager;
    case LinkObjectKind::Rules: return g_rules;
    case LinkObjectKind::Analysis: return g_analysis;
    case LinkObjectKind::GraphBuilder: return g_graphBuilder;
    case LinkObjectKind::ExcelReportManager: return g_excelReportManager;
    // Leaves the switch for the return below, so the function returns a slot on every path.
    case LinkObjectKind::CrossProjectAPI: break;
  }
  return g_crossProject;
}

}  // namespace

CommandMaker SetCommandMaker(CommandMaker maker) { return g_command.Install(maker); }

LinkObjectMaker SetLinkObjectMaker(LinkObjectKind kind, LinkObjectMaker maker) { return SlotOf(kind).Install(maker); }

HRESULT CreateCommand(const CRemApiLinkXPtr& link, bool validated, bool readOnly, IDispatch** command) {
  return g_command.Make(link, validated, readOnly, command);
}

HRESULT CreateLinkObject(LinkObjectKind kind, const CRemApiLinkXPtr& link, IDispatch** object) {
  return SlotOf(kind).Make(link, object);
}

}  // namespace Global

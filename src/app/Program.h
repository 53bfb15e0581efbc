#pragma once

namespace vt {

class frmMain;

// Connects the subsystems to the main window before its load sequence runs:
// the attach routine the workspace file and the snapshots use, the table
// pane's record source, and the routines of the menu and toolbar commands.
void InstallProgram(frmMain& main);

// Each subsystem's share of it, each in a file of its own.
void InstallTablePane(frmMain& main); // TablePaneWiring.cpp: the table pane, the Field and Table commands
void InstallMailLists(frmMain& main); // MailListWiring.cpp: the mail list pane and its commands
void InstallMessages(frmMain& main);  // MessageWiring.cpp: the message pane, preview, attachments
void InstallOutbox(frmMain& main);    // OutboxWiring.cpp: the Outbox pane, Send and Send All
void InstallDatabaseCommands(frmMain& main); // DatabaseWiring.cpp: New Database, Open Database
void InstallEditCommands(frmMain& main); // EditCommands.cpp: Edit menu, removing, renaming, dragging nodes
void InstallImports(frmMain& main);   // ImportWiring.cpp: the text, Eudora, vCard and ACT! imports
void InstallSchedule(frmMain& main);  // ScheduleWiring.cpp: Message > Schedule

} // namespace vt

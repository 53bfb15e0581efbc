#pragma once

namespace vt {

// The commands of the main window's menus and toolbars. A menu item and a
// toolbar button that do the same thing run the same command; the routine of
// a command is set with frmMain::setCommand by the part that implements it.
enum class Command {
    FileNewDatabase,
    FileOpenDatabase,
    FileConnectDatabase,
    FileSave,
    FileImportEudora,
    FileImportOutlook,
    FileImportAct,
    FileImportText,
    FilePrint,
    FilePrintSetup,
    FileExit,
    EditUndo,
    EditRedo,
    EditCut,
    EditCopy,
    EditPaste,
    EditDelete,
    EditSelectAll,
    ViewToolbar,
    ViewStatusBar,
    ViewOptions,
    DatabaseDelete,
    TableNewField,
    TableNewMailList,
    TableCheckEmail,
    TableImportText,
    FieldEMail,
    FieldDelete,
    FieldRename,
    FieldFind,
    FieldSortAscending,
    FieldSortDescending,
    MailListNewMessage,
    MailListRename,
    MailListDelete,
    MessageNewAttachment,
    MessageRename,
    MessageRenameFromSubject,
    MessageDelete,
    MessageSend,
    MessagePreview,
    MessageSchedule,
    MessageInsertSignature,
    AttachmentOpen,
    AttachmentDelete,
    OutboxSendAll,
    OutboxDeleteAll,
    HelpContents,
    HelpSearch,
    HelpQuickStart,
    HelpWeb,
    HelpAbout,
    Count
};

} // namespace vt

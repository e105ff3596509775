import QtQuick
import QtQuick.Dialogs

// The term editor's file dialogs: any number of files to import, one file to
// export to. Each call hands the chosen files to `done`; a cancelled dialog
// calls nothing.
Item {
    id: chooser

    property var pending: null

    function chooseImportFiles(done) {
        pending = done;
        importDialog.open();
    }
    function chooseExportFile(proposedFile, done) {
        pending = done;
        exportDialog.selectedFile = proposedFile;
        exportDialog.open();
    }

    FileDialog {
        id: importDialog
        title: "导入自定义术语词表"
        fileMode: FileDialog.OpenFiles
        // The dialog has no line of its own for a message, so the supported
        // forms are named in the filter.
        nameFilters: ["词表（.txt / .csv / .tsv / .md：一行一词、逗号分隔，或 标准词 <= 误识词1, 误识词2） (*.txt *.csv *.tsv *.md)",
                      "所有文件 (*)"]
        onAccepted: {
            const done = chooser.pending;
            chooser.pending = null;
            if (done)
                done(selectedFiles);
        }
        onRejected: chooser.pending = null
    }
    FileDialog {
        id: exportDialog
        title: "导出自定义术语词表"
        fileMode: FileDialog.SaveFile
        nameFilters: ["纯文本 (*.txt)"]
        onAccepted: {
            const done = chooser.pending;
            chooser.pending = null;
            if (done)
                done(selectedFile);
        }
        onRejected: chooser.pending = null
    }
}

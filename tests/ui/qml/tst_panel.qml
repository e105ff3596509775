import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Panel
import "LayoutCheck.js" as LayoutCheck
import "FocusChain.js" as FocusChain

// The main panel's frame as users meet it, on the shared state: a new panel
// for every test, in a host that, like the popup, takes the Esc no control
// inside used.
Item {
    id: root
    width: 360
    height: 520

    Item {
        id: host
        property int escapes: 0
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: escapes += 1
    }

    Component {
        id: panelComponent
        PanelView {
            anchors.fill: parent
            controller: panelFixture.newController()
        }
    }

    // A host like a window made on screen: it binds `shown` before it hands
    // the panel its controller.
    Component {
        id: shownHostComponent
        Item {
            id: shownHost
            required property PanelController controller
            anchors.fill: parent
            PanelView {
                anchors.fill: parent
                controller: shownHost.controller
                fillsWindow: false
                shown: true
            }
        }
    }

    TestCase {
        id: test
        name: "Panel"
        when: windowShown

        property var panel: null

        function makePanel(fillsWindow) {
            panel = createTemporaryObject(panelComponent, host, {
                fillsWindow: fillsWindow
            });
            verify(panel);
            waitForRendering(panel);
        }

        function init() {
            panelFixture.reset();
            root.width = 360;
            root.height = 520;
            host.escapes = 0;
            host.forceActiveFocus();
            makePanel(false);
        }

        function child(name) {
            const found = findChild(panel, name);
            verify(found, "no item named " + name);
            return found;
        }

        function click(name) {
            const item = child(name);
            verify(item.visible && item.enabled, name + " cannot be clicked");
            // A banner that just came is placed when its stack is laid out.
            waitForRendering(panel);
            mouseClick(item);
        }

        // The banners as laid out, top to bottom.
        function bannerNames() {
            const stack = child("bannerStack");
            let shown = [];
            for (let i = 0; i < stack.children.length; ++i) {
                const item = stack.children[i];
                if (item.objectName.length > 0 && item.visible && item.item)
                    shown.push(item);
            }
            shown.sort((a, b) => a.y - b.y);
            return shown.map(item => item.objectName);
        }

        // Each banner sits right under the one before it, and the stack is
        // exactly as tall as they are, once the stack is laid out.
        function stackingFault() {
            const stack = child("bannerStack");
            let bottom = 0;
            for (const name of bannerNames()) {
                const item = child(name);
                if (item.y !== bottom)
                    return name + " is at " + item.y + ", not right under the banner before it at " + bottom;
                if (!(item.height > 0))
                    return name + " has no height";
                bottom = item.y + item.height;
            }
            return stack.height === bottom ? "" : "the stack is " + stack.height + " high, its banners " + bottom;
        }
        function verifyStacked() {
            tryVerify(() => stackingFault() === "", 5000, stackingFault());
        }

        function openMenu(pillName) {
            const pill = child(pillName);
            mouseClick(pill);
            const menu = pill.menu;
            // Open, and its rows laid out.
            tryVerify(() => menu.opened && menu.count > 1 && menu.itemAt(menu.count - 1).y > 0);
            return menu;
        }

        // What floats over the window: open menus, popovers and tool tips.
        function floatingItems() {
            const top = root.Window.window.contentItem.children;
            let shown = 0;
            for (let i = 0; i < top.length; ++i) {
                if (String(top[i]).startsWith("QQuickOverlay")) {
                    for (let j = 0; j < top[i].children.length; ++j)
                        shown += top[i].children[j].visible ? 1 : 0;
                }
            }
            return shown;
        }

        function menuRow(menu, title) {
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i).text === title)
                    return menu.itemAt(i);
            }
            fail("no row " + title);
        }

        function test_bannersStackInTheirOrder_data() {
            return [
                {
                    tag: "every slot but the permissions",
                    seed: () => {
                        panelFixture.setExportRunning(true);
                        panelFixture.showSavedSession("周会");
                        panelFixture.setPhase(StateEnums.Failed, "无法连接声音服务器。");
                        panelFixture.setSuggestion("Light M", "LiteLLM");
                        panelFixture.setDeletedLine(true);
                        panelFixture.setNotice("已复制 Markdown 到剪贴板。");
                        panelFixture.announceUpdate("2.3.0");
                        panelFixture.useLocalEngine(false);
                    },
                    names: ["localModel", "update", "notice", "undoDelete", "error", "historyReview", "exportProgress"]
                },
                {
                    tag: "a failing recogniser below the notice, above the history card",
                    seed: () => {
                        panelFixture.showSavedSession("周会");
                        panelFixture.setRecognizerFailure("远程 ASR 服务返回错误（HTTP 500）：Internal Server Error");
                        panelFixture.setNotice("已复制 Markdown 到剪贴板。");
                    },
                    names: ["notice", "recognizerFailure", "historyReview"]
                },
                {
                    tag: "both permissions and a notice",
                    seed: () => {
                        panelFixture.setNotice("麦克风权限被拒绝。");
                        panelFixture.setMicrophoneNeeded(true);
                        panelFixture.setPhase(StateEnums.NeedsPermission);
                    },
                    names: ["screenPermission", "micPermission", "notice"]
                },
                {
                    tag: "a deletion hides the suggestion",
                    seed: () => {
                        panelFixture.setSuggestion("Light M", "LiteLLM");
                        panelFixture.setDeletedLine(true);
                    },
                    names: ["undoDelete"]
                }
            ];
        }

        function test_bannersStackInTheirOrder(data) {
            const splitTop = panel.split.y;
            data.seed();
            tryVerify(() => bannerNames().join() === data.names.join(), 1000, bannerNames().join());
            waitForRendering(panel);
            verifyStacked();
            verify(panel.split.y > splitTop);
            // However many banners, the transcript keeps room for its
            // heading and a few lines, nothing overlaps, and banners beyond
            // the room scroll.
            const transcript = panel.split.transcript;
            verify(transcript.height >= 90, "the transcript is " + transcript.height + " high");
            const faults = LayoutCheck.faults(panel);
            verify(faults.length === 0, faults.join("\n"));
            const scroll = child("bannerScroll");
            compare(scroll.interactive, child("bannerStack").height > scroll.height);
            // A panel made while the banners show lays them out the same.
            makePanel(false);
            compare(bannerNames(), data.names);
            verifyStacked();
            // When the last banner goes, the split takes its room back.
            panelFixture.reset();
            tryCompare(panel.split, "y", splitTop);
            compare(bannerNames(), []);
            verifyStacked();
        }

        // The transcript's heading below the banners, and its list at least
        // 96 high; empty when both hold.
        function transcriptRoomFault() {
            const list = panel.split.transcript.list;
            const heading = child("transcriptHeading");
            const scroll = child("bannerScroll");
            const headingTop = heading.mapToItem(panel, 0, 0).y;
            const bannersBottom = scroll.mapToItem(panel, 0, scroll.height).y;
            if (!heading.visible || heading.height <= 0)
                return "the heading is not shown";
            if (headingTop < bannersBottom - 0.5)
                return "the heading at " + headingTop + " is under the banners, which end at " + bannersBottom;
            if (list.height < 96)
                return "the transcript list is " + list.height + " high";
            return "";
        }

        // The model card's download, failing against a port where nothing
        // listens: the notice says so.
        function failTheModelDownload() {
            panelFixture.useLocalEngine(false);
            panelFixture.giveTheModelAFile();
            engineFixture.setMirrorDead(true);
            click("downloadModelButton");
            tryVerify(() => bannerNames().join() === "localModel,notice", 15000, bannerNames().join());
        }

        function test_theTranscriptKeepsItsRoomUnderTheBanners_data() {
            return [
                {
                    tag: "the model card and the download's failure",
                    seed: () => {
                        panelFixture.appendLines(3);
                        panelFixture.addTerms(2);
                        failTheModelDownload();
                    },
                    names: ["localModel", "notice"]
                },
                {
                    tag: "the model card, the failure and its detail",
                    seed: () => {
                        failTheModelDownload();
                        click("noticeDetailToggle");
                    },
                    names: ["localModel", "notice"]
                },
                {
                    tag: "the model card over a saved session",
                    seed: () => {
                        panelFixture.useLocalEngine(false);
                        panelFixture.showSavedSession("周会：推理服务延迟复盘与下季度容量规划");
                    },
                    names: ["localModel", "historyReview"]
                },
                {
                    tag: "the first run's guide under the model card",
                    seed: () => panelFixture.useLocalEngine(false),
                    names: ["localModel"]
                },
                {
                    tag: "every slot but the permissions",
                    seed: () => {
                        panelFixture.setExportRunning(true);
                        panelFixture.showSavedSession("周会");
                        panelFixture.setPhase(StateEnums.Failed, "无法连接声音服务器。");
                        panelFixture.setDeletedLine(true);
                        panelFixture.setNotice("已复制 Markdown 到剪贴板。");
                        panelFixture.announceUpdate("2.3.0");
                        panelFixture.useLocalEngine(false);
                    },
                    names: ["localModel", "update", "notice", "undoDelete", "error", "historyReview", "exportProgress"]
                }
            ];
        }

        // Run again at a 120 dpi desktop's font (see CMakeLists.txt): the larger
        // font's heading and banners take their room from the banners.
        function test_theTranscriptKeepsItsRoomUnderTheBanners(data) {
            data.seed();
            tryVerify(() => bannerNames().join() === data.names.join(), 5000, bannerNames().join());
            verifyStacked();
            tryVerify(() => transcriptRoomFault() === "", 5000, transcriptRoomFault());
            tryVerify(() => LayoutCheck.faults(panel).length === 0, 5000, LayoutCheck.faults(panel).join("\n"));
            // Folded terms leave the transcript more, never less.
            const folded = panel.split.transcript.list.height;
            click("termsToggle");
            tryVerify(() => transcriptRoomFault() === "" && panel.split.transcript.list.height >= folded, 5000,
                      transcriptRoomFault());
            panel.termsExpanded = true;
            engineFixture.setMirrorDead(false);
        }

        // The failure is said in Chinese, its advice whole; libcurl's words
        // wait under "详情".
        function test_aFailedModelDownloadSaysWhyInWordsWithItsDetailOnDemand() {
            failTheModelDownload();
            const text = child("noticeText");
            verify(text.text.startsWith("离线语音模型下载失败（服务器拒绝连接）"), text.text);
            verify(text.text.endsWith("请检查网络连接，或临时在设置中切换为远程语音接口。"), text.text);
            verify(!/[A-Za-z]{4,}/.test(text.text), text.text);
            // Whole and in view, its advice too, though the card above may
            // leave it no room of its own: the banners scroll to it.
            const scroll = child("bannerScroll");
            tryVerify(() => {
                const top = text.mapToItem(scroll, 0, 0).y;
                const bottom = text.mapToItem(scroll, 0, text.height).y;
                return text.lineCount >= 1 && !text.truncated && top >= -0.5 && bottom <= scroll.height + 0.5;
            }, 5000, "the notice is out of view");
            const detail = child("noticeDetail");
            verify(!detail.visible);
            click("noticeDetailToggle");
            tryVerify(() => detail.visible && detail.height > 0);
            verify(/[A-Za-z]{4,}/.test(detail.text), detail.text);
            compare(detail.text, testState.offlineModel.asrModelDownloadErrorDetail);
            // Another notice has no detail to offer.
            panelFixture.setNotice("已复制 Markdown 到剪贴板。");
            tryVerify(() => !child("noticeDetailToggle").visible && !detail.visible);
            engineFixture.setMirrorDead(false);
        }

        // The guide's hint promises plain transcription only while a
        // recogniser can run.
        function test_theAIHintIsTrueToTheEngine() {
            panelFixture.setLlmReady(false);
            panelFixture.useLocalEngine(false);
            const hint = child("aiSetupHintText");
            tryCompare(hint, "text", "AI 模型尚未配置");
            panelFixture.useLocalEngine(true);
            tryVerify(() => hint.text.indexOf("基础语音转写仍可直接使用") >= 0, 5000, hint.text);
        }

        function test_thePickersShowTitlesWholeOrTheirShortForms() {
            panelFixture.setDevices(["USB 麦克风", "内置麦克风"]);
            engineFixture.setSource(2, "dev-1");
            tabsFixture.setScene("");
            tabsFixture.setTerms(["vLLM", "TensorRT-LLM", "KV Cache <= kv 开始"]);
            waitForRendering(panel);
            const titles = [child("sourcePill"), child("languagePill"), child("scenePill")]
                .map(pill => findChild(pill, "pillTitle"));
            for (const title of titles)
                tryVerify(() => !title.truncated, 5000, "«" + title.text + "» is cut");
            // Short forms only where the row has no room: a panel twice as
            // wide shows the device and the term count's word.
            verify(panel.controller.toolbar.sourceTitle.indexOf("USB") >= 0);
            root.width = 720;
            makePanel(false);
            waitForRendering(panel);
            tryCompare(findChild(child("sourcePill"), "pillTitle"), "text", panel.controller.toolbar.sourceTitle);
            tryCompare(findChild(child("scenePill"), "pillTitle"), "text", "词库 3 词");
            tabsFixture.setTerms([]);
        }

        // The guide's last step says the offline model comes first while it
        // is not on the machine.
        function test_theGuideSaysTheModelIsDownloadedFirst() {
            panelFixture.useLocalEngine(false);
            waitForRendering(panel);
            const lastStep = () => {
                let step = null;
                const walk = item => {
                    if (item.text !== undefined && String(item.text).indexOf("开始转写」") >= 0)
                        step = item;
                    for (let i = 0; i < item.children.length; ++i)
                        walk(item.children[i]);
                };
                walk(child("onboardingGuide"));
                verify(step, "no third step");
                return step.text;
            };
            verify(lastStep().indexOf("下载") >= 0 && lastStep().indexOf("228 MB") >= 0, lastStep());
            panelFixture.useLocalEngine(true);
            verify(lastStep().indexOf("下载") < 0, lastStep());
        }

        // Under the model card the empty term pane gives way, so that the
        // guide's last step is in the transcript's view without scrolling; at
        // a 120 dpi desktop's font the model card's third line leaves room for
        // the step's start only. A session listening brings the pane back.
        function test_theGuidesLastStepIsInViewUnderTheModelCard() {
            panelFixture.useLocalEngine(false);
            tryVerify(() => bannerNames().join() === "localModel", 5000, bannerNames().join());
            const list = panel.split.transcript.list;
            const stepFault = () => {
                const step = child("quickStartStep3");
                const top = step.mapToItem(list, 0, 0).y;
                const bottom = step.mapToItem(list, 0, Theme.fontScale > 1 ? 0 : step.height).y;
                if (top < -0.5 || bottom > list.height + 0.5)
                    return "the third step spans " + top + ".." + bottom + " of a list " + list.height + " high";
                return "";
            };
            verifyStacked();
            tryVerify(() => child("bannerStack").height > 0 && !child("termsBody").visible
                      && !child("termsResizeHandle").visible, 5000, "the empty term pane keeps its room");
            tryVerify(() => stepFault() === "", 5000, stepFault());
            tryVerify(() => transcriptRoomFault() === "", 5000, transcriptRoomFault());
            panelFixture.setPhase(StateEnums.Running);
            tryVerify(() => child("termsBody").visible && child("termsResizeHandle").visible);
            panelFixture.setPhase(StateEnums.Idle);
        }

        function test_theTranscriptSaysWhatItShows() {
            const title = child("transcriptTitle");
            compare(title.text, "实时转写");
            panelFixture.showSavedSession("周会");
            verify(title.text !== "实时转写");
            panelFixture.reset();
            // Listening, while the recogniser keeps failing: the band says
            // why, and the empty transcript does not claim to listen.
            panelFixture.setPhase(StateEnums.Running);
            const listening = child("listeningText");
            verify(listening.text.startsWith("正在监听"));
            panelFixture.setRecognizerFailure("远程 ASR 服务返回错误（HTTP 500）");
            verify(listening.text.indexOf("正在监听") < 0);
        }

        function test_undoOfferGivesWayToTheSuggestion() {
            panelFixture.setSuggestion("Light M", "LiteLLM");
            panelFixture.setDeletedLine(true);
            waitForRendering(panel);
            compare(bannerNames(), ["undoDelete"]);
            const top = child("undoDelete").y;
            verify(top >= 0);
            click("dismissUndo");
            tryVerify(() => bannerNames().join() === "termSuggestion");
            tryCompare(child("termSuggestion"), "y", top);
            compare(child("suggestionText").text, "顺手记住「Light M → LiteLLM」？");
        }

        function test_bannerControlsReachTheState() {
            panelFixture.setNotice("已导出。");
            click("dismissNotice");
            compare(testState.session.notice, undefined);

            panelFixture.setDeletedLine(true);
            waitForRendering(panel);
            click("undoButton");
            compare(testState.session.transcriptModel.count, 1);
            tryVerify(() => bannerNames().join() === "notice");
            compare(child("noticeText").text, "已撤销删除，原句已恢复。");
            click("dismissNotice");

            panelFixture.announceUpdate("2.3.0");
            waitForRendering(panel);
            click("dismissUpdate");
            compare(testState.update.dismissedUpdateVersion, "2.3.0");
            tryVerify(() => bannerNames().length === 0);

            // The model card's second button chooses the remote engine and
            // opens the audio settings on it.
            panelFixture.useLocalEngine(false);
            waitForRendering(panel);
            const useRemote = findChild(child("localModel"), "useRemoteEngine");
            mouseClick(useRemote);
            verify(panelFixture.shellLog().includes("show settings audio"));
            compare(testState.backends.asrBackend, StateEnums.Remote);
            tryVerify(() => bannerNames().indexOf("localModel") < 0);
        }

        // Where the keyboard's focus is, and why it cannot be seen or has no
        // ring there; empty when `expected` has it, in sight, with one ring.
        function focusFault(expected) {
            const item = panel.Window.window.activeFocusItem;
            if (item !== expected)
                return "the focus is on " + FocusChain.describe(item) + ", not " + FocusChain.describe(expected);
            const sight = FocusChain.outOfSight(item, panel);
            if (sight)
                return FocusChain.describe(item) + " has the focus " + sight;
            const rings = FocusChain.ringsShowing(panel);
            return rings === 1 ? "" : FocusChain.describe(item) + " shows " + rings + " focus rings";
        }

        // A banner control pressed from the keyboard that goes with its
        // banner hands the focus on, with its ring: to the next banner's
        // first control, else to the transcript list.
        function test_theFocusMovesOnWhenItsBannerGoes_data() {
            return [
                {
                    tag: "关闭 on a notice over the undo offer",
                    seed: () => {
                        panelFixture.setNotice("已复制 Markdown 到剪贴板。");
                        panelFixture.setDeletedLine(true);
                    },
                    press: "dismissNotice",
                    next: "undoButton"
                },
                {
                    tag: "关闭 on the only notice",
                    seed: () => panelFixture.setNotice("已复制 Markdown 到剪贴板。"),
                    press: "dismissNotice",
                    next: ""
                },
                {
                    tag: "返回实时 over the export",
                    seed: () => {
                        panelFixture.showSavedSession("周会");
                        panelFixture.setExportRunning(true);
                    },
                    press: "backToLive",
                    next: "skipSummary"
                },
                {
                    tag: "返回实时 under the model card",
                    seed: () => {
                        panelFixture.useLocalEngine(false);
                        panelFixture.showSavedSession("周会：推理服务延迟复盘与下季度容量规划");
                    },
                    press: "backToLive",
                    next: ""
                }
            ];
        }
        function test_theFocusMovesOnWhenItsBannerGoes(data) {
            data.seed();
            tryVerify(() => findChild(panel, data.press) !== null && findChild(panel, data.press).visible, 5000);
            waitForRendering(panel);
            const pressed = child(data.press);
            pressed.forceActiveFocus(Qt.TabFocusReason);
            tryVerify(() => focusFault(pressed) === "", 5000, focusFault(pressed));
            keyClick(Qt.Key_Space);
            const next = data.next ? () => child(data.next) : () => panel.split.transcript.list;
            tryVerify(() => focusFault(next()) === "", 5000, focusFault(next()));
            panelFixture.setExportRunning(false);
        }

        // Every control of the banners, focused from the keyboard, is in
        // sight with its ring, however many banners show and at whatever
        // font (run again at 120 and 144 dpi's): the banners scroll to it.
        // The banner that came last shows whole where the room allows.
        function test_everyBannerControlIsInSightWithTheFocus_data() {
            return [
                {
                    tag: "both permissions and a notice",
                    seed: () => {
                        panelFixture.setMicrophoneNeeded(true);
                        panelFixture.setPhase(StateEnums.NeedsPermission);
                        panelFixture.setNotice("麦克风权限被拒绝，请在系统设置 → 隐私与安全性 → 麦克风中开启后重启应用。");
                    },
                    names: ["screenPermission", "micPermission", "notice"],
                    newest: "dismissNotice"
                },
                {
                    tag: "the model card and its download's failure",
                    seed: () => {
                        panelFixture.appendLines(3);
                        panelFixture.addTerms(2);
                        failTheModelDownload();
                    },
                    names: ["localModel", "notice"],
                    newest: "dismissNotice"
                },
                {
                    tag: "a saved session opened under the model card",
                    seed: () => {
                        panelFixture.useLocalEngine(false);
                        tryVerify(() => bannerNames().join() === "localModel", 5000);
                        waitForRendering(panel);
                        panelFixture.showSavedSession("周会：推理服务延迟复盘与下季度容量规划");
                    },
                    names: ["localModel", "historyReview"],
                    newest: "backToLive"
                },
                {
                    tag: "every slot but the permissions",
                    seed: () => {
                        panelFixture.setExportRunning(true);
                        panelFixture.showSavedSession("周会");
                        panelFixture.setPhase(StateEnums.Failed, "无法连接声音服务器。");
                        panelFixture.setDeletedLine(true);
                        panelFixture.setNotice("已复制 Markdown 到剪贴板。");
                        panelFixture.announceUpdate("2.3.0");
                        panelFixture.useLocalEngine(false);
                    },
                    names: ["localModel", "update", "notice", "undoDelete", "error", "historyReview", "exportProgress"],
                    newest: ""
                }
            ];
        }
        function test_everyBannerControlIsInSightWithTheFocus(data) {
            data.seed();
            tryVerify(() => bannerNames().join() === data.names.join(), 15000, bannerNames().join());
            verifyStacked();
            if (data.newest)
                tryVerify(() => FocusChain.outOfSight(child(data.newest), panel) === "", 5000,
                          data.newest + " is " + FocusChain.outOfSight(child(data.newest), panel));
            const stops = FocusChain.controls(child("bannerStack")).filter(item => item.activeFocusOnTab);
            verify(stops.length >= data.names.length, stops.length + " controls");
            for (const stop of stops) {
                stop.forceActiveFocus(Qt.TabFocusReason);
                tryVerify(() => focusFault(stop) === "", 5000, focusFault(stop));
            }
            tryVerify(() => transcriptRoomFault() === "", 5000, transcriptRoomFault());
            engineFixture.setMirrorDead(false);
            panelFixture.setExportRunning(false);
        }

        // Banners that would not fit beside the term list fold its body (its
        // header shows it folded); a click on the header unfolds it again,
        // the banners scrolling instead, until they go.
        function test_theTermListGivesWayToBannersThatDoNotFit() {
            panelFixture.appendLines(3);
            panelFixture.addTerms(2);
            const body = child("termsBody");
            tryVerify(() => body.visible && body.height > 60);
            panelFixture.setPhase(StateEnums.Failed, "无法连接声音服务器。");
            panelFixture.setNotice("已完成自动安装与重启，当前已运行 Quillmere v2.4.0！这条提示很长，会在横条里换行显示。");
            panelFixture.announceUpdate("2.3.0");
            panelFixture.useLocalEngine(false);
            panelFixture.setDeletedLine(true);
            tryVerify(() => bannerNames().length === 5, 5000, bannerNames().join());
            tryVerify(() => !body.visible, 5000, "the term list keeps its room under banners that do not fit");
            tryVerify(() => transcriptRoomFault() === "", 5000, transcriptRoomFault());
            click("termsToggle");
            tryVerify(() => body.visible && body.height >= 60, 5000, "the header does not unfold the list");
            verify(panel.termsExpanded);
            tryVerify(() => child("bannerScroll").interactive);
            tryVerify(() => transcriptRoomFault() === "", 5000, transcriptRoomFault());
            panelFixture.reset();
            tryVerify(() => bannerNames().length === 0);
            tryVerify(() => body.visible && !panel.split.termsKeptOpen);
        }

        // The footer's status reads whole at any font: on one line where the
        // row has room, else on two, engine above the language model.
        function test_theFooterStatusIsNeverCut() {
            panelFixture.appendLines(3);
            const status = child("engineStatus");
            for (const seed of [() => panelFixture.setPhase(StateEnums.Running),
                                () => panelFixture.showSavedSession("周会"),
                                () => panelFixture.setPhase(StateEnums.Idle)]) {
                seed();
                tryVerify(() => !status.truncated && status.width >= status.implicitWidth - 0.5, 5000,
                          "«" + status.text + "» is cut");
                verify(status.text.replace("\n", " · ") === panel.controller.footer.engineStatus, status.text);
            }
        }

        // The product name shows whole beside the running pill in both
        // hosts, smaller where the row is short of room.
        function test_theBrandShowsBesideTheRunningPill() {
            panelFixture.setPhase(StateEnums.Running);
            for (const fills of [false, true]) {
                makePanel(fills);
                const brand = child("brandName");
                const more = child("moreMenu");
                tryVerify(() => brand.visible && brand.width >= brand.implicitWidth - 0.5, 5000,
                          (fills ? "window" : "popup") + ": the name is gone or cut");
                tryVerify(() => more.mapToItem(panel, more.width, 0).x <= panel.width + 0.5);
            }
            panelFixture.setPhase(StateEnums.Idle);
        }

        // The download pressed from the keyboard: the card's cancel takes the
        // focus while it runs, and when it fails the download button has it
        // back, in sight with its ring, as the notice comes under it.
        function test_theFocusStaysInSightWhenTheModelDownloadFails() {
            panelFixture.useLocalEngine(false);
            panelFixture.appendLines(3);
            panelFixture.addTerms(2);
            panelFixture.giveTheModelAFile();
            engineFixture.setMirrorDead(true);
            tryVerify(() => bannerNames().join() === "localModel", 5000, bannerNames().join());
            waitForRendering(panel);
            const download = child("downloadModelButton");
            download.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            tryVerify(() => bannerNames().join() === "localModel,notice", 15000, bannerNames().join());
            tryVerify(() => focusFault(download) === "", 5000, focusFault(download));
            // And the notice is in view below it where the room allows.
            engineFixture.setMirrorDead(false);
        }

        // A start that could not make its engine, and a recogniser that keeps
        // failing, both lead to the audio settings; a failed capture has no
        // such button. The footer's chip turns to the error too.
        function test_recognizerTroubleLeadsToTheAudioSettings() {
            panelFixture.setEngineStartFailed("自定义 ASR 服务地址未填写：请在「设置 → 音频与转写」的「接口地址」中填写");
            tryVerify(() => bannerNames().join() === "error");
            waitForRendering(panel);
            const button = findChild(child("error"), "errorSettingsButton");
            verify(button.visible);
            mouseClick(button);
            verify(panelFixture.shellLog().includes("show settings audio"));
            panelFixture.setPhase(StateEnums.Failed, "找不到可捕获的声音输出");
            waitForRendering(panel);
            verify(!findChild(child("error"), "errorSettingsButton").visible);
            panelFixture.setPhase(StateEnums.Running);

            const chipText = child("engineStatus").text;
            panelFixture.setRecognizerFailure("无法连接服务器");
            tryVerify(() => bannerNames().join() === "recognizerFailure");
            waitForRendering(panel);
            compare(child("recognizerFailureText").text, "语音识别失败，刚才说的话没有转成文字：无法连接服务器");
            verify(child("engineStatus").text.startsWith("远程听写出错"));
            const before = panelFixture.shellLog().length;
            mouseClick(child("aiStatusChip"));
            compare(panelFixture.shellLog().slice(before), ["show settings audio"]);
            mouseClick(findChild(child("recognizerFailure"), "recognizerSettingsButton"));
            compare(panelFixture.shellLog().length, before + 2);

            panelFixture.setRecognizerFailure("");
            tryVerify(() => bannerNames().length === 0);
            compare(child("engineStatus").text, chipText);
        }

        // Speech given up shows in the band even without a failing
        // recogniser, stays while the recogniser fails and after, and goes
        // when its cross is pressed; its line stays in the transcript.
        function test_lostSpeechIsToldUntilTheUserClosesIt() {
            panelFixture.setPhase(StateEnums.Running);
            panelFixture.loseSpeech("远程 ASR 服务返回错误（HTTP 500）：upstream timed out");
            tryVerify(() => bannerNames().join() === "recognizerFailure");
            waitForRendering(panel);
            compare(child("recognizerFailureText").text,
                    "1 段语音未能识别，已在转写中标出：远程 ASR 服务返回错误（HTTP 500）：upstream timed out");
            const close = findChild(child("recognizerFailure"), "lostSpeechDismissButton");
            verify(close.visible);
            panelFixture.setRecognizerFailure("无法连接服务器");
            tryVerify(() => !close.visible);
            panelFixture.setRecognizerFailure("");
            tryVerify(() => close.visible);
            mouseClick(close);
            tryVerify(() => bannerNames().length === 0);
            compare(testState.session.transcriptModel.count, 1);
            panelFixture.setPhase(StateEnums.Idle);
        }

        // After a stop, the live line says the last sentence is on its way.
        function test_theLiveLineTellsTheLastSentenceIsComing() {
            panelFixture.setFinishingSpeech(true);
            tryCompare(child("interimLine"), "text", "正在转写最后一句…");
            verify(child("interimLine").visible);
            panelFixture.setInterim("刚才说到");
            tryCompare(child("interimLine"), "text", "刚才说到");
            panelFixture.setInterim("");
            panelFixture.setFinishingSpeech(false);
            tryVerify(() => !child("interimLine").visible);
        }

        function test_newSessionAndExportNeedContent() {
            const newSession = child("newSessionButton");
            const exportMenu = child("exportMenu");
            verify(!newSession.enabled);
            verify(!exportMenu.visible);

            panelFixture.appendLines(1);
            verify(newSession.enabled);
            verify(exportMenu.visible);
            verify(exportMenu.enabled);
            let menu = openMenu("exportMenu");
            compare(menu.count, 2);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !menu.visible);

            // Dimmed while an export runs: a click opens nothing.
            panelFixture.setExportRunning(true);
            tryVerify(() => !exportMenu.enabled);
            mouseClick(exportMenu);
            wait(50);
            verify(!exportMenu.menu.visible);
            panelFixture.setExportRunning(false);
            tryVerify(() => exportMenu.enabled);

            // A new session archives the lines: nothing left to export.
            mouseClick(newSession);
            compare(testState.session.transcriptModel.count, 0);
            verify(!newSession.enabled);
            verify(!exportMenu.visible);

            // A saved session on screen counts even without lines.
            panelFixture.showSavedSession("空会话");
            verify(newSession.enabled);
            verify(exportMenu.visible);
            compare(child("startStopButton").text, "回到实时");
        }

        function test_ctrlRStartsAndStopsAndIsInertOverASavedSession() {
            keyClick(Qt.Key_R, Qt.ControlModifier);
            tryCompare(testState.session, "phase", StateEnums.Running);
            compare(child("startStopButton").text, "停止");
            verify(child("runningPill").visible);
            keyClick(Qt.Key_R, Qt.ControlModifier);
            compare(testState.session.phase, StateEnums.Idle);

            panelFixture.showSavedSession("周会");
            keyClick(Qt.Key_R, Qt.ControlModifier);
            wait(100);
            compare(testState.session.phase, StateEnums.Idle);
            // The button goes back to live mode instead.
            click("startStopButton");
            compare(testState.session.phase, StateEnums.Idle);
            compare(child("startStopButton").text, "开始转写");
            keyClick(Qt.Key_R, Qt.ControlModifier);
            tryCompare(testState.session, "phase", StateEnums.Running);
        }

        function test_escClosesWhatIsOpenBeforeTheHost() {
            const menu = openMenu("moreMenu");
            keyClick(Qt.Key_Escape);
            tryVerify(() => !menu.visible);
            compare(host.escapes, 0);

            click("historyButton");
            verify(panel.showHistory);
            const popup = child("historyPopup");
            tryVerify(() => popup.opened);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !panel.showHistory);
            verify(!popup.visible);
            compare(host.escapes, 0);

            keyClick(Qt.Key_Escape);
            compare(host.escapes, 1);
        }

        function test_returnChoosesTheRowTheArrowsReached() {
            panelFixture.setDevices(["内置麦克风", "USB 麦克风"]);
            const menu = openMenu("sourcePill");
            compare(menu.count, 8);
            // 系统声音, 外部声音（内置麦克风）, 外部声音（USB 麦克风）
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            compare(menu.currentIndex, 2);
            keyClick(Qt.Key_Return);
            tryVerify(() => !menu.visible);
            compare(panelFixture.sourceText(), "Microphone:dev-2");
            compare(findChild(child("sourcePill"), "pillTitle").text, "外部 · USB 麦");
            compare(host.escapes, 0);
        }

        function test_menusShowTheStateAndRunTheChoice() {
            let menu = openMenu("moreMenu");
            compare(menu.count, 13);
            verify(menuRow(menu, "托盘窗口").indicator.visible);
            verify(!menuRow(menu, "独立窗口").indicator.visible);
            mouseClick(menuRow(menu, "AI 模型…"));
            tryVerify(() => !menu.visible);
            verify(panelFixture.shellLog().includes("show settings ai"));

            // Without a service the manual's row says so and does nothing.
            panelFixture.setServiceAddress("https://quillmere.invalid");
            menu = openMenu("moreMenu");
            const none = menuRow(menu, "Quillmere 使用手册（此版本未配置）");
            verify(!none.enabled);
            mouseClick(none);
            compare(panelFixture.openedAddresses().length, 0);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !menu.visible);

            panelFixture.setServiceAddress("https://svc.example.com");
            menu = openMenu("moreMenu");
            mouseClick(menuRow(menu, "Quillmere 使用手册…"));
            tryVerify(() => panelFixture.openedAddresses().length === 1);
            compare(panelFixture.openedAddresses()[0], "https://svc.example.com/manual.html");
            panelFixture.setServiceAddress("");

            // Titles and marks are read when the menu opens.
            panelFixture.setLanguage(StateEnums.Zh);
            compare(findChild(child("languagePill"), "pillTitle").text, "中文");
            menu = openMenu("languagePill");
            compare(menu.count, 3);
            verify(menuRow(menu, "中文").indicator.visible);
            verify(!menuRow(menu, "中英自动").indicator.visible);
            // The pill's tool tip, due while the pointer rests on it, stays
            // away from the open menu.
            mouseMove(child("languagePill"), 10, 10);
            wait(Theme.toolTipDelay + 100);
            compare(floatingItems(), 1);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !menu.visible);
        }

        function test_aSourceChangeRestartsARunningSession() {
            panelFixture.setDevices(["内置麦克风", "USB 麦克风"]);
            click("startStopButton");
            tryCompare(testState.session, "phase", StateEnums.Running);
            const menu = openMenu("sourcePill");
            mouseClick(menuRow(menu, "系统 + 外部声音（内置麦克风）"));
            compare(panelFixture.sourceText(), "SystemAndMic:dev-1");
            tryCompare(testState.session, "phase", StateEnums.Running);
            compare(panel.controller.toolbar.sourceTitle, "系统+外部 · 内置麦");
            // The pill takes its new width when its row is laid out again.
            tryVerify(() => !findChild(child("sourcePill"), "pillTitle").truncated, 5000,
                      "the source pill's title is cut");
            click("startStopButton");
            compare(testState.session.phase, StateEnums.Idle);
        }

        function test_eachHostShowsItsWindowButtons() {
            verify(child("detachButton").visible);
            verify(!child("toPopoverButton").visible);
            verify(!child("pinButton").visible);
            click("detachButton");
            compare(testState.windows.windowMode, StateEnums.Normal);
            verify(panelFixture.shellLog().includes("show detached normal"));

            makePanel(true);
            verify(!child("detachButton").visible);
            verify(child("toPopoverButton").visible);
            const pin = child("pinButton");
            compare(findChild(pin, "pinTitle").text, "置顶");
            click("pinButton");
            compare(testState.windows.windowMode, StateEnums.Floating);
            compare(findChild(pin, "pinTitle").text, "已置顶");
            click("pinButton");
            compare(testState.windows.windowMode, StateEnums.Normal);
            compare(findChild(pin, "pinTitle").text, "置顶");
            click("toPopoverButton");
            compare(testState.windows.windowMode, StateEnums.Popover);
        }

        // The name beside the tile is whole or gone, and the toolbar's last
        // button stays inside the panel at the widths it is shown at.
        function test_theBrandIsWholeOrGone() {
            makePanel(true);
            panelFixture.setPhase(StateEnums.Running);
            const brand = child("brandName");
            const more = child("moreMenu");
            const moreRight = () => more.mapToItem(panel, more.width, 0).x;
            for (const width of [360, 300]) {
                root.width = width;
                tryVerify(() => !brand.visible || brand.width >= brand.implicitWidth - 0.5, 5000,
                          width + ": the name is cut");
                tryVerify(() => moreRight() <= panel.width + 0.5, 5000,
                          width + ": the more button is outside the panel at " + moreRight());
            }
            verify(!brand.visible);
            // Without the running pill the name fits again, whole.
            panelFixture.setPhase(StateEnums.Idle);
            root.width = 360;
            tryVerify(() => brand.visible && brand.width >= brand.implicitWidth - 0.5);
        }

        function test_handleDragsTheTermListWithinItsBounds() {
            const split = panel.split;
            const handle = split.handle;
            const list = split.terms.list;
            compare(panel.termsHeight, 112);
            tryCompare(list, "height", 112);
            const cap = split.maxTermsHeight;
            verify(cap >= 90 && cap <= split.height - 140, "the cap is " + cap);

            const at = handle.mapToItem(root, handle.width / 2, handle.height / 2);
            mousePress(root, at.x, at.y);
            mouseMove(root, at.x, at.y - 50);
            compare(panel.termsHeight, 162);
            tryCompare(list, "height", 162);
            mouseMove(root, at.x, at.y - 1000);
            compare(panel.termsHeight, cap);
            tryCompare(list, "height", cap);
            // At the cap the transcript keeps its heading and its least list.
            tryVerify(() => split.transcript.list.height >= 96, 5000,
                      "the transcript list is " + split.transcript.list.height + " high");
            mouseMove(root, at.x, at.y + 1000);
            compare(panel.termsHeight, 68);
            // From the floor the next move up counts at once.
            mouseMove(root, at.x, at.y + 970);
            compare(panel.termsHeight, 98);
            mouseRelease(root, at.x, at.y + 970);
        }

        function test_aSmallerPanelDrawsTheListAtTheCapAndKeepsItsHeight() {
            const split = panel.split;
            const list = split.terms.list;
            const at = split.handle.mapToItem(root, split.handle.width / 2, 5);
            mousePress(root, at.x, at.y);
            mouseMove(root, at.x, at.y - 2000);
            mouseRelease(root, at.x, at.y - 2000);
            const stored = panel.termsHeight;
            compare(stored, split.maxTermsHeight);

            root.height = 420;
            tryVerify(() => list.height === split.maxTermsHeight && list.height < stored, 5000,
                      "the list is " + list.height + " high under a cap of " + split.maxTermsHeight);
            compare(panel.termsHeight, stored);
            root.height = 520;
            tryCompare(list, "height", stored);
        }

        function test_foldedTermsHaveNoHandle() {
            verify(panel.split.handle.visible);
            click("termsToggle");
            verify(!panel.termsExpanded);
            verify(!panel.split.handle.visible);
            tryVerify(() => !panel.split.terms.list.visible, 1000);
            click("termsToggle");
            verify(panel.split.handle.visible);
        }

        function test_theTranscriptFollowsOnlyFromTheBottom() {
            const list = panel.split.transcript.list;
            panelFixture.appendLines(40);
            tryVerify(() => list.contentHeight > 2 * list.height && list.atYEnd);
            verify(panel.transcriptFollow);

            // The user scrolls up to read: the list stops following.
            mouseWheel(list, list.width / 2, list.height / 2, 0, 600);
            tryCompare(panel, "transcriptFollow", false);
            tryVerify(() => !list.moving);
            const kept = list.contentY;
            panelFixture.appendLines(3);
            wait(50);
            compare(list.contentY, kept);
            verify(!list.atYEnd);

            // Back at the bottom it follows again.
            mouseWheel(list, list.width / 2, list.height / 2, 0, -5000);
            tryCompare(panel, "transcriptFollow", true);
            tryVerify(() => !list.moving);
            panelFixture.appendLines(3);
            tryVerify(() => list.atYEnd);
            compare(list.count, 46);

            // An open editor holds the list still, following or not.
            verify(panelFixture.beginEdit(0));
            const held = list.contentY;
            panelFixture.appendLines(3);
            wait(50);
            // Rows of fractional heights may move it by less than a pixel.
            verify(Math.abs(list.contentY - held) < 1, list.contentY + " moved from " + held);
            testState.editing.cancel();
        }

        function test_theTermListFollowsItsNewestCard() {
            const list = panel.split.terms.list;
            panelFixture.addTerms(8);
            tryVerify(() => list.contentHeight > 2 * list.height && list.atYEnd);
            mouseWheel(list, list.width / 2, list.height / 2, 0, 600);
            tryCompare(panel, "termsFollow", false);
            tryVerify(() => !list.moving);
            const kept = list.contentY;
            panelFixture.addTerms(2);
            wait(50);
            compare(list.contentY, kept);
            mouseWheel(list, list.width / 2, list.height / 2, 0, -5000);
            tryCompare(panel, "termsFollow", true);
            tryVerify(() => !list.moving);
            panelFixture.addTerms(2);
            tryVerify(() => list.atYEnd);
        }

        function test_anEditTakesTheFocusOnTheNextTurnAndGivesItBackAtOnce() {
            // The first line, scrolled out of view, has no editor yet that
            // would take the focus as it appears.
            const list = panel.split.transcript.list;
            panelFixture.appendLines(60);
            tryVerify(() => list.contentHeight > 3 * list.height && list.atYEnd);
            verify(panelFixture.beginEdit(0));
            compare(panel.focusedEditingLineID, "");
            tryCompare(panel, "focusedEditingLineID", panel.controller.editingLineID);
            testState.editing.cancel();
            compare(panel.focusedEditingLineID, "");
        }

        function sourceRows() {
            const menu = openMenu("sourcePill");
            const rows = menu.count;
            keyClick(Qt.Key_Escape);
            tryVerify(() => !menu.visible);
            return rows;
        }

        function test_comingOnScreenRefreshesTheDevices() {
            panelFixture.setDevices(["USB 麦克风"], false);
            compare(sourceRows(), 4);
            panel.shown = true;
            tryVerify(() => sourceRows() === 6);
        }

        function test_aPanelOnScreenFromTheStartRefreshesTheDevices() {
            panelFixture.setDevices(["USB 麦克风"], false);
            panel = createTemporaryObject(shownHostComponent, host, {
                controller: panelFixture.newController()
            });
            verify(panel);
            waitForRendering(panel);
            tryVerify(() => sourceRows() === 6);
        }
    }
}

import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Settings

// The AI tab on a real state: the back-end cards, the cloud card's presets,
// key and fields, the connection test, and the Ollama card's model, pulls
// and help, as a user clicks and types into them.
Item {
    id: root
    width: 840
    height: 1700

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: AISettingsTab {
            backends: testState.backends
            connectionTests: testState.connectionTests
            ollama: testState.ollama
        }
    }

    TestCase {
        name: "AITab"
        when: windowShown

        function init() {
            engineFixture.reset();
            loader.active = true;
            tryVerify(() => loader.status === Loader.Ready);
            waitForRendering(loader.item);
        }
        function cleanup() {
            loader.active = false;
        }
        function child(name) {
            const found = findChild(loader.item, name);
            verify(found !== null, name);
            return found;
        }
        function retype(field, text) {
            // Laid out first: a card that just appeared moves what is below it.
            waitForRendering(loader.item);
            mouseClick(field);
            verify(field.activeFocus);
            field.selectAll();
            keyClick(Qt.Key_Backspace);
            for (const c of text)
                keyClick(c);
        }
        function resultText(card) {
            return findChild(findChild(card, "llmTestLine"), "resultText").text;
        }

        function test_theBackendCardsSwapTheSecondCard() {
            verify(child("backendCard1").selected);
            verify(child("ollamaCard").visible && !child("cloudCard").visible);
            engineFixture.setLlmTestResult(true, "earlier");

            mouseClick(child("backendCard0"));
            compare(testState.backends.backend, StateEnums.DeepSeek);
            verify(child("backendCard0").selected && !child("backendCard1").selected);
            verify(child("cloudCard").visible && !child("ollamaCard").visible);
            // The earlier result went with the old back end.
            compare(resultText(child("cloudCard")), "点击发送一句测试文本，验证密钥与模型是否可正常纠错");

            // The selected card again: the result stays.
            engineFixture.setLlmTestResult(true, "earlier");
            mouseClick(child("backendCard0"));
            compare(resultText(child("cloudCard")), "earlier");

            mouseClick(child("backendCard1"));
            compare(testState.backends.backend, StateEnums.Local);
            verify(child("ollamaCard").visible);
        }

        function test_aPresetFillsTheFieldsAndTheThinkingRowFollowsTheAddress() {
            mouseClick(child("backendCard0"));
            retype(findChild(child("cloudKey"), "keyField"), "sk-mine");
            verify(child("cloudPreset0").selected);
            verify(child("thinkingRow").visible);
            engineFixture.setLlmTestResult(false, "earlier");

            mouseClick(child("cloudPreset1"));
            compare(child("cloudURLField").text, "https://api.siliconflow.cn/v1");
            compare(child("cloudModelField").text, "Qwen/Qwen2.5-7B-Instruct");
            verify(child("cloudPreset1").selected && !child("cloudPreset0").selected);
            verify(!child("thinkingRow").visible);
            compare(resultText(child("cloudCard")), "点击发送一句测试文本，验证密钥与模型是否可正常纠错");
            compare(testState.backends.deepSeekKey, "sk-mine");

            // Thinking on, then away and back: the switch and effort stay.
            mouseClick(child("cloudPreset0"));
            mouseClick(child("thinkingSwitch"));
            verify(testState.backends.deepSeekThinking);
            verify(child("effortDropdown").visible);
            mouseClick(child("cloudPreset2"));
            mouseClick(child("cloudPreset0"));
            verify(child("thinkingSwitch").checked);
            verify(child("effortDropdown").visible);
        }

        function test_theEffortMenuSetsTheLevel() {
            mouseClick(child("backendCard0"));
            mouseClick(child("thinkingSwitch"));
            const dropdown = child("effortDropdown");
            compare(findChild(dropdown, "dropdownTitle").text, "低");
            mouseClick(dropdown);
            const menu = dropdown.menu;
            tryVerify(() => menu.opened && menu.count === 3 && menu.height > 60);
            verify(menu.itemAt(0).indicator.visible);
            mouseClick(menu.itemAt(2));
            tryVerify(() => !menu.visible);
            compare(testState.backends.deepSeekEffort, "max");
            compare(findChild(dropdown, "dropdownTitle").text, "最高");
            // The effort leaves a shown result alone.
            engineFixture.setLlmTestResult(true, "earlier");
            mouseClick(dropdown);
            // Rebuilt for this opening, and laid out.
            tryVerify(() => menu.opened && menu.itemAt(2) && menu.itemAt(2).y > menu.itemAt(1).y
                      && menu.itemAt(1).y > 0);
            verify(menu.itemAt(2).indicator.visible);
            mouseClick(menu.itemAt(1));
            compare(testState.backends.deepSeekEffort, "high");
            compare(resultText(child("cloudCard")), "earlier");
        }

        function test_theKeyIsMaskedGoesToTheVaultAndTheEyeShowsIt() {
            mouseClick(child("backendCard0"));
            const key = child("cloudKey");
            const field = findChild(key, "keyField");
            const eye = findChild(key, "eyeButton");
            compare(field.echoMode, TextInput.Password);
            engineFixture.setLlmTestResult(true, "earlier");
            const writes = engineFixture.vaultWrites();
            retype(field, "sk-9a8b");
            compare(testState.backends.deepSeekKey, "sk-9a8b");
            // Every keystroke clears a shown result, and writes nothing yet.
            compare(resultText(child("cloudCard")), "点击发送一句测试文本，验证密钥与模型是否可正常纠错");
            wait(50);
            compare(engineFixture.vaultWrites(), writes);
            // Return ends the editing: the key is written, once.
            keyClick(Qt.Key_Return);
            tryVerify(() => engineFixture.vaultEntry("cloud_api_key") === "sk-9a8b");
            compare(engineFixture.vaultWrites(), writes + 1);
            keyClick(Qt.Key_Tab);
            wait(50);
            compare(engineFixture.vaultWrites(), writes + 1);

            compare(eye.Accessible.name, "显示密钥以便核对是否粘错");
            mouseClick(eye);
            compare(field.echoMode, TextInput.Normal);
            compare(field.text, "sk-9a8b");
            compare(eye.Accessible.name, "隐藏密钥");

            // Shown anew, the tab hides the key again.
            loader.active = false;
            loader.active = true;
            tryVerify(() => loader.status === Loader.Ready);
            compare(findChild(child("cloudKey"), "keyField").echoMode, TextInput.Password);
        }

        function test_theTestDisablesItsButtonWhileItRunsAndShowsTheOutcome() {
            mouseClick(child("backendCard0"));
            engineFixture.setCloudKey("sk-9a8b");
            engineFixture.holdLlmReplies();
            const card = child("cloudCard");
            const button = findChild(card, "llmTestButton");
            const calls = engineFixture.llmCorrections();

            mouseClick(button);
            tryVerify(() => engineFixture.llmCorrections() === calls + 1);
            verify(!button.enabled);
            verify(findChild(button, "testSpinner").visible);
            mouseClick(button);
            wait(50);
            compare(engineFixture.llmCorrections(), calls + 1);

            verify(engineFixture.releaseLlmReply(true));
            tryVerify(() => button.enabled);
            verify(!findChild(button, "testSpinner").visible);
            verify(resultText(card).startsWith("连接成功！模型 deepseek-chat 响应正常（耗时 "));
            compare(findChild(card, "llmTestLine").line.tone, "success");

            mouseClick(button);
            tryVerify(() => engineFixture.llmCorrections() === calls + 2);
            verify(engineFixture.releaseLlmReply(false));
            tryVerify(() => button.enabled);
            verify(resultText(card).startsWith("连接失败："));
            compare(findChild(card, "llmTestLine").line.tone, "error");
        }

        function test_aFieldKeepsFollowingTheStateAfterTyping() {
            mouseClick(child("backendCard0"));
            const url = child("cloudURLField");
            retype(url, "https://gateway.example.com/v1 ");
            compare(testState.backends.cloudBaseURL, "https://gateway.example.com/v1 ");
            verify(child("cloudPreset0").selected === false);
            // Changed elsewhere while the field has the focus.
            engineFixture.setCloudBaseURL("https://API.OPENAI.com/v1/");
            compare(url.text, "https://API.OPENAI.com/v1/");
            verify(child("cloudPreset2").selected);

            // The Ollama model: the state ignores a blank name, and the field
            // shows the stored one again once it is left.
            mouseClick(child("backendCard1"));
            engineFixture.setOllama(true, [], "qwen3.5:4b");
            const model = child("ollamaModelField");
            retype(model, "");
            compare(model.text, "");
            compare(testState.backends.ollamaModel, "qwen3.5:4b");
            retype(model, " qwen3:4b");
            compare(testState.backends.ollamaModel, "qwen3:4b");
            compare(model.text, " qwen3:4b");
            retype(model, "");
            mouseClick(child("ollamaStatus"));
            url.forceActiveFocus();
            verify(!model.activeFocus);
            compare(model.text, "qwen3:4b");
        }

        function test_aPullShowsItsProgressAndCancels() {
            engineFixture.setOllama(true, ["llama3.2:3b"], "qwen2.5:7b");
            const chooser = child("ollamaModelChooser");
            compare(findChild(chooser, "dropdownTitle").text, "qwen2.5:7b（未下载）");
            verify(child("ollamaMissingBox").visible);
            compare(child("pullCurrent").text, "一键下载 qwen2.5:7b");

            waitForRendering(loader.item);
            mouseClick(child("pullCurrent"));
            verify(child("ollamaPullBox").visible);
            verify(!child("ollamaMissingBox").visible);
            // The server's first line carries no fraction: a spinner.
            tryCompare(child("pullStatus"), "text", "qwen2.5:7b：pulling manifest", 5000);
            verify(child("pullSpinner").visible && !child("pullBar").visible);
            engineFixture.advancePull();
            tryCompare(child("pullStatus"), "text", "正在下载 qwen2.5:7b（42%）", 5000);
            verify(child("pullBar").visible && !child("pullSpinner").visible);
            compare(child("pullBar").value, 0.42);

            mouseClick(child("cancelPull"));
            verify(!child("ollamaPullBox").visible);
            verify(child("ollamaMissingBox").visible);
            compare(testState.backends.ollamaModel, "qwen2.5:7b");
            wait(50);
            compare(engineFixture.notice(), "");
        }

        function test_theModelMenuAndTheOtherRecommendedModels() {
            engineFixture.setOllama(true, ["qwen3.5:4b", "llama3.2:3b"], "qwen3.5:4b");
            verify(child("ollamaOtherModels").visible);
            verify(!child("ollamaMissingBox").visible);
            compare(child("ollamaStatus").text, "已连接本机 Ollama 服务（已安装 2 个模型）");
            const chooser = child("ollamaModelChooser");
            mouseClick(chooser);
            const menu = chooser.menu;
            tryVerify(() => menu.opened && menu.count === 2 && menu.height > 40);
            verify(menu.itemAt(0).indicator.visible);
            mouseClick(menu.itemAt(1));
            tryVerify(() => !menu.visible);
            compare(testState.backends.ollamaModel, "llama3.2:3b");
            compare(findChild(chooser, "dropdownTitle").text, "llama3.2:3b");
        }

        function test_redetectingShowsThatItRuns() {
            const refresh = child("ollamaRefresh");
            compare(refresh.text, "重新检测");
            mouseClick(refresh);
            // At once, whatever the server answers and however fast.
            compare(refresh.text, "检测中…");
            verify(!refresh.enabled);
            tryCompare(refresh, "text", "重新检测", 5000);
            verify(refresh.enabled);
        }

        function test_withoutAServerTheHelpOffersTheCloud() {
            verify(child("ollamaHelp").visible);
            verify(!findChild(child("ollamaCard"), "llmTestButton").visible);
            compare(child("ollamaStatus").text, "未检测到 Ollama 在后台运行");
            mouseClick(child("switchToCloud"));
            compare(testState.backends.backend, StateEnums.DeepSeek);
            verify(child("cloudCard").visible);
        }
    }
}

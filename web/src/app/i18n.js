// Page texts: English is written in the page and is its own key; this table
// gives the Chinese. Native error texts arrive in Chinese and are shown as
// they come.

const chinese = {
  "Previous preset": "上一个预设",
  "Browse presets": "浏览预设",
  "Next preset": "下一个预设",
  "Save preset": "保存预设",
  "Undo": "撤销",
  "Redo": "重做",
  "Copy to other slot": "复制到另一组",
  "Bypass": "旁通",
  "Settings": "设置",
  "Close": "关闭",
  "Freeze history": "冻结曲线",
  "Resume history": "继续曲线",
  "Clear peaks": "清除峰值",
  "Appearance": "外观",
  "Light": "浅色",
  "Dark": "深色",
  "Interface language": "界面语言",
  "Tooltips": "提示",
  "Off": "关闭",
  "On": "开启",
  "Help manual": "帮助手册",
  "Controls and shortcuts": "操作与快捷键",
  "Presets": "预设",
  "Save": "保存",
  "Target compression": "目标压缩量",
  "0.5–24 dB · measure 5 seconds of the current track": "0.5–24 dB · 采集当前轨道 5 秒",
  "Reuse recording": "复用录音",
  "Analyse now": "开始分析",
  "Start analysis": "开始并等待播放",
  "Cancel": "取消",
  "Apply result": "应用结果",
  "Restore previous settings": "恢复之前的设置",
  "FET timing uses 1–7: clockwise is faster. INPUT and OUTPUT retain the attenuation scale.":
    "FET 时间使用 1–7 刻度：顺时针更快。INPUT 与 OUTPUT 保留衰减刻度。",
  "Enter a value within the parameter range.": "请输入参数范围内的有效数值。",
  "Compress": "压缩",
  "Limit": "限制",
  "Smooth": "平滑",
  "Zero latency": "零延迟",
  "12 ms · smoother gain transitions": "12 ms · 更平滑的增益变化",
  "Now": "现在",
  "Factory presets": "出厂预设",
  "User presets": "用户预设",
  "Search presets": "搜索预设",
  "No matching presets": "没有匹配的预设",
  "Measuring target compression…": "正在测算目标压缩量…",
  "Cancelling…": "正在取消…",
  "Current compressor": "当前压缩器",
  "Applied": "已应用",
  "Ready to apply": "可以应用",
  "Try another passage": "请换一段素材再试",
  "Target must be between 0.5 and 24 dB.": "目标必须在 0.5 至 24 dB 之间。",
  "Analysis is a starting point; refine the result by ear in the mix.": "测算结果只是起点，请在混音中用耳朵细调。",
  "Parameters changed during measurement; your settings were preserved.": "测算期间参数有改动，已保留你的设置。",
  "ANALYZE": "测算",
  "Display": "图像",
  "Toggle visual display": "切换图像显示",
  "Target analysis": "目标测算",
  "Last 2 s": "最近 2 秒",
  "Last 6 s": "最近 6 秒",
  "Last 10 s": "最近 10 秒",
  "Visual display": "图像显示",
  "Turn off the graph while audio and meters keep running.": "关闭曲线图，音频与电平表照常运行。",
  "Window · Interface scale": "窗口 · 界面缩放",
  "Reset size to 100%": "恢复为 100% 大小",
  "Follow interface": "跟随界面",
  "Chinese tips": "中文提示",
  "English tips": "英文提示",
  "Turn off": "关闭提示",
  "About Kelto Audio": "关于 Kelto Audio",
  "Back to settings": "返回设置",
  "Four compressors. One workspace.": "四种压缩器，一个工作区。",
  "Knobs and values": "旋钮与数值",
  "Drag vertically or scroll to adjust; hold Shift for fine control. Double-click, Option/Alt-click, or Command/Ctrl-click to reset.":
    "上下拖动或滚动滚轮调节；按住 Shift 微调。双击、Option/Alt 单击或 Command/Ctrl 单击恢复默认值。",
  "Keyboard": "键盘",
  "Arrow keys adjust a focused knob (Shift for fine); Home / End reach limits; Command/Ctrl+Z undoes and Shift+Command/Ctrl+Z (or Ctrl+Y) redoes. Enter edits; Escape cancels.":
    "方向键调节获得焦点的旋钮（Shift 微调）；Home / End 到达两端；Command/Ctrl+Z 撤销，Shift+Command/Ctrl+Z（或 Ctrl+Y）重做。Enter 编辑数值，Escape 取消。",
  "FET scales": "FET 刻度",
  "A/B and bypass": "A/B 与旁通",
  "A/B keeps two sound settings. Copy transfers the current set to the other slot. BYP bypasses compression.":
    "A/B 保存两组声音设置。复制会把当前设置传到另一组。BYP 旁通压缩。",
  "Reading the graph": "读图",
  "IN is input, OUT is output, and GR is gain reduction. The graph defaults to the last 6 seconds (click the duration label to switch 6 s / 10 s / 2 s). GR 6/12/24 dB changes only its vertical scale.":
    "IN 为输入，OUT 为输出，GR 为增益衰减。曲线默认显示最近 6 秒（点击时长标签切换 6 秒 / 10 秒 / 2 秒）。GR 6/12/24 dB 只改变其纵向刻度。IN/OUT ×2 把电平差异放大一倍显示，共用 0 至 −30 dBFS 的范围。",
  "IN/OUT ×2 doubles the visual level difference, using a shared 0 to −30 dBFS range.":
    "IN/OUT ×2 把电平差异放大一倍显示，共用 0 至 −30 dBFS 的范围。",
  "Display and peaks": "显示与峰值",
  "Curves use light visual smoothing; meters and hover values show raw readings. Freezing the graph leaves audio and meters running. Clear peaks resets held peaks and clip indicators.":
    "曲线经过轻微的视觉平滑；电平表与悬停数值显示原始读数。冻结曲线时音频与电平表照常运行。清除峰值会重置保持的峰值与削波指示。",
  "Starting…": "正在启动…",
  "Waiting for input": "等待输入",
  "Play audio in your DAW. Capture begins when input arrives.": "请在 DAW 中播放音频，收到输入后开始采集。",
  "Set a target and click Start analysis. Then play audio in your DAW; if already playing, capture starts immediately.":
    "设定目标后点击开始测算，然后在 DAW 中播放音频；如已在播放，会立即开始采集。",
  "Capturing": "正在采集",
  "This preview cannot receive DAW audio. Use analysis in the installed plugin.": "此预览无法接收 DAW 音频，请在已安装的插件中使用测算。",
  "When ready, settings are applied automatically if you have not adjusted them during analysis.":
    "测算完成后，如果期间你没有调整参数，设置会自动应用。",
  "Waiting for curve data": "等待曲线数据",
  "Enable the curve demo above to preview GR zoom.": "开启上方的曲线演示即可预览 GR 缩放。",
  "Frozen": "已冻结",
  "Choose a louder, representative passage for more useful results.": "选择响亮且有代表性的段落，结果更有参考价值。",
  "Search": "搜索",
  "Preset name": "预设名称",
  "English": "English",
};

// Later entries replace earlier ones with the same key.
Object.assign(chinese, {
  "Start analysis": "开始测算",
});

// Tooltips: key -> [English, Chinese].
const tips = {
  vox_comp: ["Turn up for stronger levelling.", "调大可加强电平平准。"],
  vox_gain: ["Adjust the level after levelling.", "调整平准后的电平。"],
  vox_gate: ["Turn up to reduce more quiet background sound.", "调大可压低更多安静的背景声。"],
  vca_threshold: ["Lower the threshold for more compression.", "降低阈值可获得更多压缩。"],
  vca_ratio: ["Higher ratios compress above-threshold sound more strongly.", "比例越高，超过阈值的声音压得越重。"],
  vca_attack: ["Shorter times catch attacks; longer times let more through.", "时间越短越能抓住起音，越长放过越多。"],
  vca_release: ["Set how quickly compression recovers; AUTO adapts to the signal.", "设定压缩恢复的快慢；AUTO 随信号自适应。"],
  vca_makeup: ["Restore the compressed signal’s level.", "补回压缩后信号的电平。"],
  fet_input: ["Turn clockwise for more input drive and compression.", "顺时针旋转可加大输入驱动与压缩。"],
  fet_output: ["Turn clockwise to raise the compressed signal’s level.", "顺时针旋转可提高压缩后信号的电平。"],
  fet_attack: ["Set how quickly compression starts; 7 is fastest.", "设定压缩开始的快慢；7 最快。"],
  fet_release: ["Set how quickly compression recovers; 7 is fastest.", "设定压缩恢复的快慢；7 最快。"],
  fet_ratio: ["Higher ratios compress harder; ALL is the most aggressive.", "比例越高压得越狠；ALL 最激进。"],
  headroom: ["Higher headroom leaves more level before compression.", "余量越高，进入压缩前可容纳的电平越多。"],
  opto_gain: ["Adjust the level after optical compression.", "调整光电压缩后的电平。"],
  opto_peak_reduction: ["Turn up for more optical compression.", "调大可加强光电压缩。"],
  opto_is_limit: ["COMPRESS is gentler; LIMIT restrains loud parts more firmly.", "COMPRESS 更温和；LIMIT 更牢地压住响亮部分。"],
  vox_smooth: ["Smooth gain changes with 12 ms latency; off keeps zero latency.", "以 12 ms 延迟平滑增益变化；关闭则保持零延迟。"],
  in_out_link: ["Changing input adjusts output in the opposite direction.", "调整输入时，输出会反向跟随。"],
  sidechain_hp: ["Reduce low-frequency triggering without cutting bass from the audio.", "减少低频触发压缩，但不削减音频中的低音。"],
  stereo_link: ["Shared settings; 0% responds independently, 100% links detection.", "左右共用设置；0% 各自响应，100% 联动检测。"],
  mix: ["Blend original and compressed sound; 100% is fully compressed.", "混合原声与压缩声；100% 为完全压缩。"],
  output_trim: ["Adjust the final level after the blend.", "调整混合后的最终电平。"],
  mode_0: ["LEV · Adaptive levelling for more even levels.", "LEV · 自适应平准，让电平更均匀。"],
  mode_1: ["VCA · Bus compression with adjustable timing.", "VCA · 可调时间的总线压缩。"],
  mode_2: ["FET · Fast compression for attacks and punch.", "FET · 快速压缩，塑造起音与冲击力。"],
  mode_3: ["Opto · Gentle optical compression with gradual recovery.", "Opto · 温和的光电压缩，恢复平缓。"],
  analyse: ["Measure 5 seconds and suggest settings for your target on this compressor.", "采集 5 秒，为当前压缩器测算目标参数。"],
  history: ["The graph defaults to the last 6 seconds from left to right (click to switch 6 s / 10 s / 2 s).",
            "曲线默认从左到右显示最近 6 秒（点击切换 6 秒 / 10 秒 / 2 秒）。"],
  level_range: ["Zoom IN and OUT together: ×2 makes level differences twice as tall.", "同时缩放 IN 与 OUT：×2 让电平差异显示为两倍高。"],
  gr_range: ["Zoom the GR curve: 6 dB enlarges it, 24 dB shows more range.", "缩放 GR 曲线：6 dB 放大显示，24 dB 显示更大范围；不改变压缩量。"],
  input: ["Show the input level before processing.", "显示处理前的输入电平。"],
  output: ["Show the final output level.", "显示最终输出电平。"],
  gr: ["Show how many decibels the compressor reduces.", "显示压缩器衰减了多少分贝。"],
};

const sharedTipEndings = ["sidechain_hp", "stereo_link", "output_trim", "mix"];

// The tooltip text of a key ("tip:" prefix allowed), or undefined.
export function tooltip(key, language) {
  const name = String(key).replace(/^tip:/, "");
  let entry = Object.prototype.hasOwnProperty.call(tips, name) ? tips[name] : undefined;
  if (!entry) {
    const ending = sharedTipEndings.find((suffix) => name.endsWith(suffix));
    if (ending) entry = tips[ending];
  }
  if (!entry) return undefined;
  return language === "zh" ? entry[1] : entry[0];
}

// A text in the language: a tooltip key first, then the Chinese table.
export function translate(text, language) {
  const tip = tooltip(text, language);
  if (tip !== undefined) return tip;
  if (language === "zh") return Object.prototype.hasOwnProperty.call(chinese, text) ? chinese[text] : text;
  return text;
}

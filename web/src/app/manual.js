// The help manual: sections [id, [English, Chinese] title, entries], each
// entry [[English, Chinese] label, [English, Chinese] text].

const sections = [
  ["common", ["Shared controls", "共用控件与信号流"], [
    [["Makeup / Gain / Output and Trim", "补偿增益与输出微调"],
     ["For VCA, FET and Opto: compression → Makeup / Gain / Output → Mix with the original signal → Output trim. The main gain adjusts only the compressed branch; Trim adjusts the entire blend. First balance the compressed sound, then set Mix, then use Trim to match the overall level.",
      "VCA、FET 与 Opto 的信号流：压缩 → 补偿增益 / 增益 / 输出 → 与原始信号混合 → 输出微调。主增益只调整压缩支路；微调作用于整个混合结果。先平衡压缩后的声音，再设定混合比例，最后用微调匹配整体电平。"]],
    [["Mix at 0%, in between and 100%", "混合比例与增益的关系"],
     ["At Mix 100%, the main gain and Trim both change the compressed output level. Below 100%, the main gain changes the balance between original and compressed sound, while Trim keeps that balance. At 0%, the main gain has no audible effect but Trim still works. Bypass restores the input and bypasses Trim too.",
      "混合为 100% 时，主增益与微调都会改变压缩后的输出电平。低于 100% 时，主增益改变原声与压缩声之间的平衡，而微调保持这一平衡。为 0% 时，主增益听不出效果，但微调仍然有效。旁通恢复输入信号，也会跳过微调。"]],
    [["Mix", "混合"],
     ["0% is original sound; 100% is processed sound. Lower Mix to retain more of the original attacks while blending in compression. LEV also blends original and processed sound, but has no separate Trim control.",
      "0% 为原声，100% 为处理后的声音。降低混合比例可在加入压缩的同时保留更多原始起音。LEV 同样混合原声与处理声，但没有单独的微调控件。"]],
    [["Output trim", "输出微调"],
     ["Available in VCA, FET and Opto, from −18 to +18 dB. Adjusts final loudness after Mix, without changing the compressor’s detection or GR. It is not a limiter: positive gain can raise the output above 0 dBFS. Compare levels with bypass and watch OUT.",
      "VCA、FET 与 Opto 提供，范围 −18 至 +18 dB。在混合之后调整最终响度，不改变压缩器的检测与 GR。它不是限制器：正增益可能让输出超过 0 dBFS。请与旁通对比电平并留意 OUT。"]],
    [["Stereo link", "立体声联动"],
     ["Both channels share the same threshold, ratio and timing settings. At 0%, each channel responds to its own signal; at 100%, detection is linked for a steadier stereo image. Intermediate values blend these behaviours. There are no separate left/right parameter panels. Start fully linked when stereo position matters; lower it if each side should respond more independently.",
      "两个声道共用相同的阈值、比例与时间设置。0% 时每个声道响应自己的信号；100% 时检测联动，立体声像更稳定。中间值介于两者之间。没有单独的左右参数面板。重视声像位置时从完全联动开始；希望左右更独立响应时再降低。"]],
    [["What independent response means", "左右各自响应的含义"],
     ["With the same threshold on both sides, a loud hit on the left can cause more reduction on the left than on the right. You still adjust both sides with one set of knobs. VCA links using combined channel energy; FET and Opto follow the stronger side. Link has no stereo effect on mono input. GR shows the larger channel reduction, not separate left/right values.",
      "两侧阈值相同时，左侧的一次强击可能让左侧的衰减多于右侧。你仍然用同一组旋钮调节两侧。VCA 按两声道的合并能量联动；FET 与 Opto 跟随较强的一侧。单声道输入时联动没有立体声效果。GR 显示较大的声道衰减，而不是左右分开的数值。"]],
    [["Sidechain HP", "侧链高通"],
     ["Filters low frequencies only in the signal used to trigger compression. Raise it if bass or kick drums make the whole signal dip too much. It does not directly remove bass from the audible signal. OFF disables the filter.",
      "只过滤用于触发压缩的信号中的低频。如果贝斯或底鼓让整体信号被压得太多，请调高。它不会直接去掉听到的低音。OFF 关闭该滤波器。"]],
  ]],
  ["lev", ["LEV · Adaptive leveller", "LEV · 自适应平准"], [
    [["Compression", "压缩量"],
     ["Turn clockwise for stronger levelling. This also includes internal level compensation, so it is not a target-GR readout. Start low, increase until loud and quiet parts are more even, then set Gain by ear.",
      "顺时针旋转可加强平准。其中包含内部电平补偿，因此它不是目标 GR 的读数。从低处开始，调到响亮与安静部分更均匀为止，再凭耳朵设定增益。"]],
    [["Gain", "输出增益"],
     ["Adjusts the processed branch from −36 to 0 dB before Mix. Lower it if levelling makes the processed sound too loud. It does not boost above 0 dB.",
      "在混合之前把处理支路调整 −36 至 0 dB。平准让处理声过响时请调低。它不会提升到 0 dB 以上。"]],
    [["Gate", "门限"],
     ["Reduces quiet background sound below the threshold. Raise it gradually during a quiet passage; back it off if word endings or soft notes are lost. OFF disables this attenuation.",
      "压低低于门限的安静背景声。在安静段落中逐步调高；如果字尾或轻柔的音符丢失，请调回。OFF 关闭这一衰减。"]],
    [["Smooth", "平滑"],
     ["Off keeps zero latency. On adds about 12 ms of latency to smooth gain changes, including peak protection. Choose it when smoother gain movement matters more than immediate monitoring response.",
      "关闭时保持零延迟。开启后增加约 12 ms 延迟以平滑增益变化，包括峰值保护。当平滑的增益变化比即时监听响应更重要时选择它。"]],
  ]],
  ["vca", ["VCA · Bus compressor", "VCA · 总线压缩"], [
    [["Threshold", "阈值"],
     ["Lower it to make compression engage more readily. Watch GR while setting the desired amount; then compare the output level with the original.",
      "降低阈值可让压缩更容易介入。设定所需压缩量时观察 GR，然后把输出电平与原声比较。"]],
    [["Ratio", "比例"],
     ["Higher ratios restrain above-threshold sound more strongly. Start with a low ratio for gentle control; increase it for firmer restraint. The 2 / 4 / 10 buttons select common values.",
      "比例越高，对超过阈值的声音约束越强。从低比例开始获得温和的控制；需要更牢的约束时再调高。2 / 4 / 10 按钮可选常用数值。"]],
    [["Attack", "启动"],
     ["Controls how quickly reduction builds. Shorter values catch more of the attack; longer values let more through. Range: 0.01–300 ms, default 30 ms. The slow end is an extension for gradual control of sustained sound; it is not a delay before compression begins, nor a promise of complete response within that time.",
      "控制衰减建立的快慢。数值越短越能抓住起音，越长放过越多。范围 0.01–300 ms，默认 30 ms。慢端用于逐步控制持续的声音；它不是压缩开始前的延迟，也不保证在该时间内完全响应。"]],
    [["Release / AUTO", "释放／自动"],
     ["Controls recovery after the signal becomes quieter. Short values recover quickly but can make level movement more obvious; long values recover gently but may hold down the next note. AUTO adapts recovery to the signal. The current control displays AUTO at 1200 ms and above.",
      "控制信号变轻后的恢复。短值恢复快，但电平起伏可能更明显；长值恢复平缓，但可能压住下一个音。AUTO 让恢复随信号自适应。当前控件在 1200 ms 及以上显示 AUTO。"]],
    [["Makeup", "补偿增益"],
     ["Raises or lowers only the compressed branch before Mix. Use it to balance the compressed sound against the original. In this implementation it does not drive extra compression or output colour; use Trim for the final blend’s volume.",
      "只在混合之前提高或降低压缩支路。用它平衡压缩声与原声。它不会带来额外的压缩或输出染色；最终混合的音量请用微调。"]],
  ]],
  ["fet", ["FET · Fast compressor", "FET · 快速压缩"], [
    [["Input / Output", "输入／输出"],
     ["Turn Input clockwise to drive compression harder; use Output to balance the processed level before Mix. Their displayed 48→0 scales indicate attenuation, so clockwise raises the signal even as the numbers fall. These are control scales, not measured input/output levels.",
      "顺时针旋转输入可加大压缩驱动；用输出在混合之前平衡处理后的电平。它们显示的 48→0 刻度表示衰减，因此顺时针旋转时数字变小而信号变大。这是控件刻度，不是测得的输入／输出电平。"]],
    [["Attack / Release", "启动／释放"],
     ["Both use a 1–7 scale: 1 is slowest and 7 fastest. Attack shapes how much of the initial hit passes; Release shapes recovery between hits. Tune them while listening to the rhythm and watching GR.",
      "两者都使用 1–7 刻度：1 最慢，7 最快。启动决定起始冲击放过多少；释放决定两次冲击之间的恢复。边听节奏边看 GR 来调整。"]],
    [["Ratio / ALL", "比例／ALL"],
     ["4 / 8 / 12 / 20 select increasing compression ratios. ALL is a separate, more aggressive setting; it is not a sum of the four ratios. Use it when stronger dynamic shaping is intended.",
      "4 / 8 / 12 / 20 依次选择更高的压缩比。ALL 是单独的、更激进的设置，并不是四个比例之和。需要更强的动态塑形时使用。"]],
    [["Headroom", "余量"],
     ["Higher values allow more input before compression; lower values make compression easier to trigger. It changes the compressor’s working point, not the final output volume.",
      "数值越高，进入压缩前允许的输入越多；数值越低越容易触发压缩。它改变压缩器的工作点，而不是最终输出音量。"]],
    [["Input / output link", "输入／输出联动"],
     ["When enabled, editing either knob adjusts the other in the opposite direction. This helps compare input drive settings but does not guarantee matched loudness. Check the level with Output or Trim after adjusting.",
      "开启后，调整任一旋钮都会让另一个反向变化。这便于比较输入驱动设置，但不保证响度一致。调整后请用输出或微调检查电平。"]],
  ]],
  ["opto", ["Opto · Optical compressor", "Opto · 光电压缩"], [
    [["Peak reduction", "压缩量"],
     ["Turn up to increase compression. Attack and recovery adapt internally; there are no manual timing knobs. Listen to sustained notes and phrase endings while setting the amount.",
      "调大可增加压缩。启动与恢复在内部自适应，没有手动时间旋钮。设定压缩量时请留意持续音与乐句结尾。"]],
    [["Gain", "增益"],
     ["Adjusts the processed level before Mix, independently of Peak reduction. Set compression first, then balance the level with Gain. The 0–100 scale is a control scale, not decibels.",
      "在混合之前调整处理后的电平，与压缩量相互独立。先设定压缩，再用增益平衡电平。0–100 是控件刻度，不是分贝。"]],
    [["Compress / Limit", "压缩／限制"],
     ["Compress gives gentler restraint; Limit applies stronger restraint to loud passages. Limit is not a guaranteed output ceiling. Use Gain and Trim to set the output level.",
      "压缩的约束更温和；限制对响亮段落约束更强。限制并不保证输出上限。请用增益与微调设定输出电平。"]],
  ]],
];

const modeSections = ["lev", "vca", "fet", "opto"];

// Builds the manual into root: the shared section and the current mode's
// section open, the others closed.
export function renderManual(root, language, mode) {
  const pick = (pair) => (language === "zh" ? pair[1] : pair[0]);
  root.textContent = "";
  for (const [id, title, entries] of sections) {
    const details = document.createElement("details");
    details.className = "manual-section";
    details.dataset.manual = id;
    details.open = id === "common" || id === modeSections[mode];
    const summary = document.createElement("summary");
    summary.textContent = pick(title);
    const list = document.createElement("dl");
    list.className = "help-list";
    for (const [label, text] of entries) {
      const term = document.createElement("dt");
      term.textContent = pick(label);
      const description = document.createElement("dd");
      description.textContent = pick(text);
      list.append(term, description);
    }
    details.append(summary, list);
    root.append(details);
  }
}

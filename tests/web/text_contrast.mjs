// The contrast of the page's texts, for the browser tests.

// Runs in the page: the contrast of every text against what lies behind it,
// taking the least favourable colour of every gradient on the way.
export function textContrasts() {
  const parse = (text) =>
    [...text.matchAll(/rgba?\(([^)]+)\)/g)].map(([, inner]) => {
      const [r, g, b, a = 1] = inner
        .split(/[\s,/]+/)
        .filter(Boolean)
        .map(Number);
      return { r, g, b, a };
    });
  const over = (top, bottom) => ({
    r: top.r * top.a + bottom.r * (1 - top.a),
    g: top.g * top.a + bottom.g * (1 - top.a),
    b: top.b * top.a + bottom.b * (1 - top.a),
    a: 1,
  });
  const luminance = ({ r, g, b }) =>
    [r, g, b]
      .map((c) => {
        const s = c / 255;
        return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      })
      .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
  const contrast = (x, y) => {
    const [light, dark] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (light + 0.05) / (dark + 0.05);
  };
  const layers = (element) => {
    const style = getComputedStyle(element);
    const colours = parse(style.backgroundImage);
    const fill = parse(style.backgroundColor)[0];
    if (fill && fill.a > 0) colours.push(fill);
    return colours;
  };
  const results = [];
  for (const element of document.querySelectorAll('body *')) {
    const ownText = [...element.childNodes]
      .filter((n) => n.nodeType === Node.TEXT_NODE)
      .map((n) => n.textContent)
      .join('')
      .trim();
    const style = getComputedStyle(element);
    const colour = parse(style.color)[0];
    if (!ownText || !element.getClientRects().length || style.visibility === 'hidden' || colour.a === 0) continue;
    const chain = [];
    for (let e = element; e; e = e.parentElement) chain.unshift(e);
    // The body's opaque gradient covers the black below.
    let behind = [{ r: 0, g: 0, b: 0, a: 1 }];
    for (const e of chain) {
      const colours = layers(e);
      if (colours.length > 0) behind = behind.flatMap((b) => colours.map((c) => over(c, b)));
    }
    const ratio = Math.min(...behind.map((b) => contrast(over(colour, b), b)));
    results.push({ text: ownText.slice(0, 30), ratio });
  }
  return results;
}

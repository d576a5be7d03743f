// Pennalo: gives the Moodle pages a dark look. Injected when a page starts
// loading and again when it has finished; running it twice is harmless (the
// style element is replaced, not added again).
(function () {
  'use strict';
  var id = 'pennalo-dark-style';
  var css = [
    'html { color-scheme: dark; }',
    'html, body { background: #15171c !important; color: #e6e6e6 !important; }',
    'header, nav, main, section, article, aside, footer, div, table, tr, td, th, ul, li, form,',
    'fieldset, .card { background-color: transparent !important; color: inherit !important;',
    '  border-color: #3a3d45 !important; }',
    'header { background: #F98012 !important; color: #ffffff !important; }',
    '.card { background: #1f2229 !important; }',
    'a, a:visited { color: #8ab4f8 !important; }',
    'input, textarea, select, button { background: #262a33 !important; color: #f0f0f0 !important;',
    '  border: 1px solid #4a4f5a !important; }',
    'img, video, canvas, svg { filter: none !important; }'
  ].join('\n');
  function apply() {
    var root = document.head || document.documentElement;
    if (!root) return;
    var old = document.getElementById(id);
    if (old) old.parentNode.removeChild(old);
    var style = document.createElement('style');
    style.id = id;
    style.textContent = css;
    root.appendChild(style);
  }
  apply();
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', apply);
})();

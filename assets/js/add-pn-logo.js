// Pennalo: puts a small Pennalo mark into the top right corner of a Moodle
// page, so the student sees the page is shown inside the app. Injected when
// a page has finished loading; a second run leaves the one mark in place.
(function () {
  'use strict';
  var id = 'pennalo-logo';
  if (!document.body || document.getElementById(id)) return;
  var mark = document.createElement('div');
  mark.id = id;
  mark.textContent = 'Pennalo';
  mark.setAttribute('aria-label', 'Geöffnet in Pennalo');
  mark.style.cssText = [
    'position: fixed', 'top: 8px', 'right: 8px', 'z-index: 2147483647',
    'padding: 4px 10px', 'border-radius: 12px', 'background: #2b2f3a',
    'color: #ffffff', 'font: bold 12px sans-serif', 'pointer-events: none',
    'opacity: 0.85'
  ].join(';');
  document.body.appendChild(mark);
})();

'use strict';
// The phone page: pairs once, then polls the list and sends the user's actions. Every text from the
// server goes in as text (textContent, option text), never as markup.
(() => {
  const $ = (id) => document.getElementById(id);
  const state = { token: null, texts: {}, lang: 'en', answer: null, tab: 'all', rows: new Map(), file: null,
    timer: null, failures: 0, toastTimer: null, removing: null };
  try { state.token = localStorage.getItem('kzo-token'); } catch (e) { state.token = null; }

  const T = (text) => (Object.prototype.hasOwnProperty.call(state.texts, text) ? state.texts[text] : text);
  const F = (text, values) => T(text).replace(/\{(\w+)\}/g, (all, word) => (word in values ? values[word] : all));
  const unit = (pattern, n) => {
    const key = 'unit:' + pattern;
    const shown = Object.prototype.hasOwnProperty.call(state.texts, key) ? state.texts[key] : T(pattern);
    return shown.replace('{n}', n);
  };
  const number = (n, decimals) => {
    try { return new Intl.NumberFormat(state.lang + '-u-nu-latn', { minimumFractionDigits: decimals, maximumFractionDigits: decimals }).format(n); }
    catch (e) { return n.toFixed(decimals); }
  };
  const size = (bytes) => {
    if (bytes === undefined || bytes === null) return '?';
    if (bytes < 1048576) return unit('{n} KB', number(bytes / 1024, bytes < 10240 ? 1 : 0));
    if (bytes < 1073741824) return unit('{n} MB', number(bytes / 1048576, 1));
    return unit('{n} GB', number(bytes / 1073741824, 2));
  };
  const speed = (rate) => (rate < 1048576 ? unit('{n} KB/sec', number(rate / 1024, 1)) : unit('{n} MB/sec', number(rate / 1048576, 1)));

  class ApiError extends Error { constructor(code, body) { super(code); this.code = code; this.body = body; } }

  async function api(path, options = {}) {
    const headers = {};
    if (state.token) headers.Authorization = 'Bearer ' + state.token;
    let body = options.raw;
    if (options.json !== undefined) { headers['Content-Type'] = 'application/json'; body = JSON.stringify(options.json); }
    if (options.type) headers['Content-Type'] = options.type;
    const method = body !== undefined || options.post ? 'POST' : 'GET';
    const reply = await fetch('api/' + path, { method, headers, body, cache: 'no-store', credentials: 'omit' });
    let data = null;
    try { data = await reply.json(); } catch (e) { data = null; }
    if (reply.status === 401) { signOut(); throw new ApiError('not-paired', data); }
    if (!reply.ok || (data && data.error)) throw new ApiError((data && data.code) || String(reply.status), data);
    return data;
  }

  function toast(text, failure) {
    const box = $('toast');
    box.textContent = text;
    box.classList.toggle('failure', !!failure);
    box.hidden = false;
    clearTimeout(state.toastTimer);
    state.toastTimer = setTimeout(() => { box.hidden = true; }, failure ? 6000 : 3000);
  }

  function fillTexts() {
    document.querySelectorAll('[data-t]').forEach((el) => { el.textContent = T(el.dataset.t); });
    document.querySelectorAll('[data-label]').forEach((el) => { el.setAttribute('aria-label', T(el.dataset.label)); el.title = T(el.dataset.label); });
  }

  function guessName() {
    const agent = navigator.userAgent;
    for (const [needle, name] of [['iPhone', 'iPhone'], ['iPad', 'iPad'], ['Android', 'Android'], ['Windows', 'Windows'],
      ['Mac OS X', 'Mac'], ['Macintosh', 'Mac'], ['CrOS', 'ChromeOS'], ['Linux', 'Linux']])
      if (agent.includes(needle)) return name;
    return '';
  }

  function showPairing() {
    clearTimeout(state.timer);
    state.timer = null;
    $('main').hidden = true;
    $('menu').hidden = true;
    $('menu-list').hidden = true;
    $('summary').textContent = '';
    $('pair').hidden = false;
    if (!$('name').value) $('name').value = guessName();
    const match = /#pair=(\d{8})$/.exec(location.href);
    if (match) {
      $('code').value = match[1].slice(0, 4) + ' ' + match[1].slice(4);
      history.replaceState(null, '', location.pathname + location.search);
    }
    (match ? $('name') : $('code')).focus();
  }

  function signOut() {
    state.token = null;
    try { localStorage.removeItem('kzo-token'); } catch (e) { /* kept for this visit only */ }
    state.rows.forEach((row) => row.remove());
    state.rows.clear();
    showPairing();
  }

  async function pair(event) {
    event.preventDefault();
    $('pair-error').textContent = '';
    try {
      const answer = await api('pair', { json: { code: $('code').value, name: $('name').value } });
      state.token = answer.token;
      try { localStorage.setItem('kzo-token', answer.token); } catch (e) { /* this visit only */ }
      $('code').value = '';
      showMain();
    } catch (failure) {
      const left = failure.body && failure.body.left;
      let text = T('KZO does not answer. Check that it is running and on the same network.');
      if (failure.code === 'wrong-code') text = left > 0 ? F('Wrong code. Tries left: {n}', { n: left }) : T('Wrong code. Show a new code in KZO and try again.');
      else if (failure.code === 'no-code') text = T('KZO shows no code now. Click Pair a device there first.');
      else if (failure.code === 'too-soon') text = T('Wait a moment, then try again.');
      $('pair-error').textContent = text;
    }
  }

  function showMain() {
    $('pair').hidden = true;
    $('main').hidden = false;
    $('menu').hidden = false;
    poll();
  }

  function plan() {
    clearTimeout(state.timer);
    if (document.hidden || !state.token) return;
    const wait = state.failures ? Math.min(10000, 1500 * (state.failures + 1)) : 1500;
    state.timer = setTimeout(poll, wait);
  }

  async function poll() {
    if (!state.token) return;
    try {
      state.answer = await api('list');
      state.failures = 0;
      $('offline').hidden = true;
      draw();
    } catch (failure) {
      if (failure.code === 'not-paired') return;
      state.failures += 1;
      $('offline').textContent = T('KZO does not answer. Trying again...');
      $('offline').hidden = false;
    }
    plan();
  }

  function setOptions(select, options) {
    const now = Array.from(select.options).map((o) => o.value + '\u0000' + o.text).join('\u0001');
    const next = options.map(([value, text]) => value + '\u0000' + text).join('\u0001');
    if (now === next) return;
    const chosen = select.value;
    select.replaceChildren(...options.map(([value, text]) => new Option(text, value)));
    if (options.some(([value]) => value === chosen)) select.value = chosen;
  }

  function drawQueues(queues) {
    const box = $('queues');
    box.replaceChildren(...queues.map((queue) => {
      const chip = document.createElement('span');
      chip.className = 'chip' + (queue.running ? ' running' : '');
      const label = document.createElement('span');
      label.textContent = T(queue.name) + ' (' + queue.ids.length + ')';
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = T(queue.running ? 'Stop' : 'Start');
      button.addEventListener('click', () => act('queue', { name: queue.name, start: !queue.running }));
      chip.append(label, button);
      return chip;
    }));
  }

  function shown(download) {
    if (state.tab === 'finished') return download.status === 'Complete';
    if (state.tab === 'unfinished') return download.status !== 'Complete';
    return true;
  }

  function makeRow(id) {
    const row = $('row').content.firstElementChild.cloneNode(true);
    row.querySelector('.toggle').addEventListener('click', () => {
      const d = row.download;
      act('act', { action: d.status === 'Downloading' ? 'pause' : 'start', ids: [id] });
    });
    row.querySelector('.remove').addEventListener('click', () => askRemove(row.download));
    // The template lies outside the page's first fill, so the row names its sign button itself.
    const remove = row.querySelector('.remove');
    remove.setAttribute('aria-label', T('Remove'));
    remove.title = T('Remove');
    state.rows.set(id, row);
    return row;
  }

  function fillRow(row, d) {
    row.download = d;
    const complete = d.status === 'Complete';
    row.querySelector('.file').textContent = d.file;
    const stateText = row.querySelector('.state');
    stateText.textContent = T(d.status);
    stateText.className = 'state ' + String(d.status).toLowerCase();
    const known = d.size !== undefined && d.size !== null && d.size > 0;
    const percent = known ? Math.min(100, (d.downloaded / d.size) * 100) : complete ? 100 : 0;
    row.querySelector('.bar').style.width = percent + '%';
    row.querySelector('.track').hidden = complete;
    let detail;
    if (complete) detail = size(known ? d.size : d.downloaded);
    else if (known) detail = number(percent, 1) + '% · ' + F('{done} of {size}', { done: size(d.downloaded), size: size(d.size) });
    else detail = size(d.downloaded);
    if (d.status === 'Downloading' && d.speed) detail += ' · ' + speed(d.speed);
    row.querySelector('.detail').textContent = detail;
    const toggle = row.querySelector('.toggle');
    toggle.hidden = complete;
    toggle.textContent = T(d.status === 'Downloading' ? 'Pause' : 'Start');
    row.querySelector('.reason').textContent = d.error || '';
  }

  function draw() {
    const answer = state.answer;
    if (!answer) return;
    const parts = [];
    if (answer.downloads.some((d) => d.status === 'Downloading')) parts.push(speed(answer.speed));
    if (answer.free !== undefined && answer.free !== null) parts.push(F('{size} free', { size: size(answer.free) }));
    $('summary').textContent = parts.join(' · ');
    setOptions($('category'), [['', T('Automatic (by file type)')], ...(answer.categories || []).map((c) => [c.key, T(c.name)])]);
    setOptions($('when'), [['', T('Start now')], ...(answer.queues || []).map((q) => [q.name, F('Wait in {queue}', { queue: T(q.name) })])]);
    drawQueues(answer.queues || []);
    const list = $('list');
    const wanted = answer.downloads.filter(shown);
    const ids = new Set(wanted.map((d) => d.id));
    state.rows.forEach((row, id) => { if (!ids.has(id)) { row.remove(); state.rows.delete(id); } });
    for (const d of wanted) {
      const row = state.rows.get(d.id) || makeRow(d.id);
      fillRow(row, d);
      list.append(row);
    }
    $('empty').hidden = wanted.length > 0;
  }

  async function act(path, body) {
    try {
      const answer = await api(path, { json: body });
      if (answer && answer.skipped && answer.skipped.length && path === 'act' && (body.action === 'remove' || body.action === 'delete')) toast(T('KZO could not do it.'), true);
    } catch (failure) {
      if (failure.code !== 'not-paired') toast(T('KZO could not do it.'), true);
    }
    poll();
  }

  function askRemove(download) {
    state.removing = download;
    $('confirm-text').textContent = F('Remove {name} from the list?', { name: download.file });
    $('confirm-file').checked = false;
    $('confirm').showModal();
  }

  async function confirmRemove() {
    const d = state.removing;
    $('confirm').close();
    if (!d) return;
    try {
      // The program removes no running download: it is paused first.
      if (d.status === 'Downloading') await api('act', { json: { action: 'pause', ids: [d.id] } });
      const answer = await api('act', { json: { action: $('confirm-file').checked ? 'delete' : 'remove', ids: [d.id] } });
      if (answer && answer.skipped && answer.skipped.length) toast(T('KZO could not do it.'), true);
    } catch (failure) {
      if (failure.code !== 'not-paired') toast(T('KZO could not do it.'), true);
    }
    poll();
  }

  function chooseFile() {
    const file = $('file').files[0];
    if (!file) return;
    if (file.size > 10 * 1024 * 1024) {
      toast(T('This file is too large to be a torrent.'), true);
      $('file').value = '';
      return;
    }
    state.file = file;
    $('url').value = '';
    $('file-name').textContent = file.name;
    $('file-name').hidden = false;
  }

  // The refusals of an upload the program words itself (the torrent is in the list already, its files are in
  // the folder): its words; the rest have the page's own.
  const WORDED = ['already-listed', 'files-exist', 'busy', 'claimed', 'not-saved', 'not-added'];
  const refusal = (failure) => (WORDED.includes(failure.code) && failure.body && typeof failure.body.error === 'string' ? failure.body.error : '');

  async function addDownload() {
    const category = $('category').value;
    const queue = $('when').value;
    const start = queue === '';
    const url = $('url').value.trim();
    if (!url && !state.file) { $('url').focus(); return; }
    const button = $('add-button');
    button.disabled = true;
    try {
      let answer;
      if (state.file) {
        const query = new URLSearchParams({ category, queue, start: String(start) });
        answer = await api('torrent?' + query.toString(), { raw: await state.file.arrayBuffer(), type: 'application/x-bittorrent' });
      } else {
        answer = await api('add', { json: { url, category, queue, start } });
      }
      toast(T(answer && answer.pending ? 'Added. KZO is reading the torrent: it joins the list in a moment.' : 'Added.'));
      $('url').value = '';
      $('file').value = '';
      state.file = null;
      $('file-name').hidden = true;
    } catch (failure) {
      if (failure.code === 'unsupported') toast(T('KZO cannot download this address.'), true);
      else if (failure.code === 'not-a-torrent') toast(T('This is not a torrent file.'), true);
      else if (failure.code !== 'not-paired') toast(refusal(failure) || T('KZO could not add it.'), true);
    }
    button.disabled = false;
    poll();
  }

  async function start() {
    const languages = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en']).join(',');
    try {
      const reply = await fetch('api/texts?lang=' + encodeURIComponent(languages), { cache: 'no-store', credentials: 'omit' });
      const answer = await reply.json();
      state.texts = answer.texts || {};
      state.lang = answer.lang || 'en';
      document.documentElement.lang = state.lang;
      document.documentElement.dir = answer.rtl ? 'rtl' : 'ltr';
    } catch (e) { /* English stays */ }
    fillTexts();
    $('pair-form').addEventListener('submit', pair);
    $('add-button').addEventListener('click', addDownload);
    $('file').addEventListener('change', chooseFile);
    $('url').addEventListener('input', () => { state.file = null; $('file').value = ''; $('file-name').hidden = true; });
    $('file-button').addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); $('file').click(); } });
    document.querySelectorAll('[data-tab]').forEach((tab) => tab.addEventListener('click', () => {
      state.tab = tab.dataset.tab;
      document.querySelectorAll('[data-tab]').forEach((t) => t.setAttribute('aria-selected', String(t === tab)));
      draw();
    }));
    $('menu').addEventListener('click', (e) => {
      e.stopPropagation();
      const list = $('menu-list');
      list.hidden = !list.hidden;
      $('menu').setAttribute('aria-expanded', String(!list.hidden));
    });
    document.addEventListener('click', () => { $('menu-list').hidden = true; $('menu').setAttribute('aria-expanded', 'false'); });
    $('forget').addEventListener('click', async () => {
      if (!window.confirm(T('Forget this device? It needs a new code to connect again.'))) return;
      try { await api('forget', { post: true }); } catch (e) { /* signed out all the same */ }
      signOut();
    });
    $('confirm-cancel').addEventListener('click', () => $('confirm').close());
    $('confirm-remove').addEventListener('click', confirmRemove);
    document.addEventListener('visibilitychange', () => { if (document.hidden) clearTimeout(state.timer); else if (state.token) poll(); });
    if (state.token) showMain(); else showPairing();
  }

  start();
})();

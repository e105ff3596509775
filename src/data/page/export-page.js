(function () {
  'use strict';

  var doc = document;
  var root = doc.documentElement;
  var searchInput = doc.getElementById('search-input');
  var searchStat = doc.getElementById('search-stat');
  var filterButton = doc.getElementById('filter-terms');
  var correctedButton = doc.getElementById('toggle-corrected');
  var themeButton = doc.getElementById('toggle-theme');
  var printButton = doc.getElementById('print-btn');
  var transcript = doc.getElementById('transcript');

  var onlyWithTerms = false;
  var showingCorrected = true;
  var jumpCursors = Object.create(null);
  var flashTimers = new WeakMap();

  function all(scope, selector) {
    return scope ? Array.prototype.slice.call(scope.querySelectorAll(selector)) : [];
  }

  // Runs of white space count as one space on both sides of a comparison:
  // between the row's elements they are layout only (so "10:02:03 我" finds
  // the row), and a recognised form written with two spaces is found by the
  // query typed with two, one or a tab.
  function searchable(text) {
    return (text || '').replace(/\s+/g, ' ').trim().toLowerCase();
  }

  function searchableText(element) {
    return searchable(element.textContent);
  }

  function setHidden(element, hidden) {
    element.classList.toggle('hidden-by-filter', hidden);
  }

  function rowMatchesQuery(row, query) {
    if (!query || searchableText(row).indexOf(query) !== -1) {
      return true;
    }
    return all(row, 'mark.term-corrected').some(function (mark) {
      var original = searchable(mark.getAttribute('data-original'));
      var corrected = searchable(mark.getAttribute('data-corrected'));
      return original.indexOf(query) !== -1 || corrected.indexOf(query) !== -1;
    });
  }

  function applyFilter() {
    var query = searchInput ? searchable(searchInput.value) : '';
    var shownRows = 0;
    var shownCards = 0;

    all(doc, '.utterance-group').forEach(function (group) {
      var groupShown = 0;
      all(group, '.utterance').forEach(function (row) {
        var termOk = !onlyWithTerms || row.getAttribute('data-has-term') === '1';
        var shown = termOk && rowMatchesQuery(row, query);
        setHidden(row, !shown);
        if (shown) {
          groupShown += 1;
        }
      });
      setHidden(group, groupShown === 0);
      shownRows += groupShown;
    });

    all(doc, '.term-card').forEach(function (card) {
      var shown = !query || searchableText(card).indexOf(query) !== -1;
      setHidden(card, !shown);
      if (shown) {
        shownCards += 1;
      }
    });

    all(doc, '.searchable-chapter').forEach(function (chapter) {
      setHidden(chapter, !(!query || searchableText(chapter).indexOf(query) !== -1));
    });

    if (searchStat) {
      searchStat.textContent = query || onlyWithTerms
        ? '匹配 ' + shownRows + ' 句 / ' + shownCards + ' 术语'
        : '';
    }
  }

  function setPressed(button, pressed) {
    button.classList.toggle('active', pressed);
    button.setAttribute('aria-pressed', pressed ? 'true' : 'false');
  }

  function flash(element) {
    element.classList.remove('flash-target');
    void element.offsetWidth;
    element.classList.add('flash-target');
    clearTimeout(flashTimers.get(element));
    flashTimers.set(element, setTimeout(function () {
      element.classList.remove('flash-target');
    }, 1600));
  }

  function revealRow(row) {
    setHidden(row, false);
    var group = row.closest('.utterance-group');
    if (group) {
      setHidden(group, false);
    }
  }

  function goToRow(row) {
    revealRow(row);
    row.scrollIntoView({ behavior: 'smooth', block: 'center' });
    flash(row);
  }

  function jumpFromCard(card) {
    var id = card.getAttribute('data-term-card');
    if (!id) {
      return;
    }
    var marks = all(transcript, 'mark[data-term]').filter(function (mark) {
      return mark.getAttribute('data-term') === id;
    });
    if (marks.length === 0) {
      return;
    }
    var position = (jumpCursors[id] || 0) % marks.length;
    jumpCursors[id] = position + 1;
    var row = marks[position].closest('.utterance');
    if (row) {
      goToRow(row);
    }
  }

  if (searchInput) {
    searchInput.addEventListener('input', applyFilter);
  }

  if (filterButton) {
    filterButton.addEventListener('click', function () {
      onlyWithTerms = !onlyWithTerms;
      setPressed(filterButton, onlyWithTerms);
      applyFilter();
    });
  }

  if (correctedButton) {
    correctedButton.addEventListener('click', function () {
      showingCorrected = !showingCorrected;
      setPressed(correctedButton, showingCorrected);
      var marks = all(transcript, 'mark.term-corrected');
      marks.forEach(function (mark) {
        mark.textContent = mark.getAttribute(showingCorrected ? 'data-corrected' : 'data-original') || '';
      });
      correctedButton.textContent =
        (showingCorrected ? '术语已校准 (' : '显示原始转写 (') + marks.length + ')';
    });
  }

  if (themeButton) {
    themeButton.addEventListener('click', function () {
      var dark;
      if (root.hasAttribute('data-theme')) {
        dark = root.getAttribute('data-theme') === 'dark';
      } else {
        dark = !!(window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches);
      }
      root.setAttribute('data-theme', dark ? 'light' : 'dark');
    });
  }

  if (printButton) {
    printButton.addEventListener('click', function () {
      window.print();
    });
  }

  doc.addEventListener('click', function (event) {
    var target = event.target;
    if (target && target.nodeType !== 1) {
      target = target.parentElement;
    }
    if (!target || !target.closest) {
      return;
    }

    var mark = target.closest('mark.term-ref[data-term]');
    if (mark) {
      var card = doc.getElementById(mark.getAttribute('data-term'));
      if (card) {
        setHidden(card, false);
        card.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
        flash(card);
      }
      return;
    }

    var link = target.closest('[data-jump-line]');
    if (link) {
      var row = doc.getElementById(link.getAttribute('data-jump-line'));
      if (row && row.classList.contains('utterance')) {
        event.preventDefault();
        goToRow(row);
      }
      return;
    }

    var termCard = target.closest('.term-card');
    if (termCard) {
      jumpFromCard(termCard);
    }
  });

  doc.addEventListener('keydown', function (event) {
    var card = event.target;
    if (!card || !card.classList || !card.classList.contains('term-card')) {
      return;
    }
    if (event.key === 'Enter' || event.key === ' ' || event.key === 'Spacebar') {
      event.preventDefault();
      jumpFromCard(card);
    }
  });
})();

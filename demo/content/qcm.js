// Marks the questionnaire of an exam page: each fieldset names its right answer
// in data-bonne; the score goes into #resultat. By mouse or by keyboard (Tab, Space and
// the arrows on the answers, Space or Enter on the button): the exam tab takes no typing.
document.addEventListener("DOMContentLoaded", function () {
  var button = document.getElementById("corriger");
  if (!button) return;
  button.addEventListener("click", function () {
    var sets = document.querySelectorAll("fieldset[data-bonne]");
    var right = 0;
    for (var i = 0; i < sets.length; i++) {
      var chosen = sets[i].querySelector("input:checked");
      var ok = chosen && chosen.value === sets[i].getAttribute("data-bonne");
      if (ok) right++;
      sets[i].style.borderColor = ok ? "#2e7d32" : "#c62828";
    }
    var result = document.getElementById("resultat");
    result.textContent = "Résultat : " + right + " bonne(s) réponse(s) sur " + sets.length + ".";
    // The focus goes to the result, named by its text, so that a screen reader reads it out.
    result.setAttribute("tabindex", "-1");
    result.setAttribute("aria-label", result.textContent);
    result.focus();
  });
});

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
    document.getElementById("resultat").textContent =
        "Résultat : " + right + " bonne(s) réponse(s) sur " + sets.length + ".";
  });
});

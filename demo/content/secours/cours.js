// Shows the course's name ("Cours : ...") in the page's band when the viewer gives it.
document.addEventListener("DOMContentLoaded", function () {
  var name = (typeof window.Coursename === "string" && window.Coursename) ? window.Coursename
                                                                          : "Premiers secours au travail";
  var where = document.querySelectorAll(".cours");
  for (var i = 0; i < where.length; i++) where[i].textContent = "Cours : " + name;
  var viewer = document.getElementById("visionneuse");
  if (viewer) viewer.textContent = window.Browser === "Quillmere"
      ? "Vous lisez ce cours dans le visualiseur Quillmere."
      : "Vous lisez ce cours dans un navigateur web.";
});

# Reading krondal.dif and drawing the drift of its clocks: see tools/difplot.
